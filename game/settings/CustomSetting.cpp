/*
 * Empty defaults for the setting hooks; start reaches a subclass's LoadValue through virtual
 * calls.
 */
#include "game/settings/CustomSetting.h"

void CustomSetting::InitializeConfig() {
    LoadValue();
}
void CustomSetting::LoadValue() {}
void CustomSetting::SetNewValue(engine::Toggle& /*toggle*/) {}
void CustomSetting::UpdateSimilar() {}
void CustomSetting::start() {
    InitializeConfig();
}

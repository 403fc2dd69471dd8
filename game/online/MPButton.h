#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Image;
}

// The online on/off button with its light: green while online with a server answering, red otherwise.
class MPButton : public engine::Component {
public:
    engine::Ref<engine::Image> inicatorImg;

    void OnClick_OpenMPTab();
    void UpdateState();

    void start() override;
};

/*
 * Stores how a surface looks and stamps it with a new version number on each accepted change, so
 * comparing one number shows whether a material changed. Setters write their field and then call
 * touch, which draws from a counter shared by all materials.
 */
#include "engine/render/Material.h"

#include <atomic>
#include <cmath>

#include "engine/base/Log.h"

namespace engine {
namespace {
// Atomic, so materials changed on different threads still get different numbers; the other fields
// have no such protection.
std::atomic<uint64_t> gNextVersion{1};
}

Material::Material(std::string name, ShaderKind shader)
    : name_(std::move(name)), shader_(shader), version_(gNextVersion++) {}

void Material::touch() {
    version_ = gNextVersion++;
}

std::shared_ptr<Material> Material::clone() const {
    auto copy = std::make_shared<Material>(*this);
    // The copy starts with the original's version, so it needs its own number. The texture stays
    // shared between both.
    copy->touch();
    return copy;
}

void Material::setName(std::string n) {
    name_ = std::move(n);
    touch();
}

void Material::setShader(ShaderKind s) {
    shader_ = s;
    touch();
}

void Material::setColor(Color c) {
    color_ = c;
    touch();
}

void Material::setEmission(Color c) {
    emission_ = c;
    touch();
}

void Material::setTexture(std::shared_ptr<const Texture> t) {
    texture_ = std::move(t);
    touch();
}

void Material::setTiling(Vec2 tiling, Vec2 offset) {
    tiling_ = tiling;
    offset_ = offset;
    touch();
}

void Material::setDoubleSided(bool on) {
    doubleSided_ = on;
    touch();
}

void Material::setColor(std::string_view property, Color c) {
    // These two names go to the main fields, so they never appear in colors().
    if (property == "color") return setColor(c);
    if (property == "emission") return setEmission(c);
    colors_.insert_or_assign(std::string(property), c);
    touch();
}

Color Material::getColor(std::string_view property, Color fallback) const {
    if (property == "color") return color_;
    if (property == "emission") return emission_;
    auto it = colors_.find(property);
    return it == colors_.end() ? fallback : it->second;
}

bool Material::hasColor(std::string_view property) const {
    return property == "color" || property == "emission" || colors_.contains(property);
}

void Material::setFloat(std::string_view property, float v) {
    // The old value and the version both stay as they were.
    if (!std::isfinite(v)) {
        Log::error("Material '" + name_ + "': float '" + std::string(property) + "' is not finite, ignored");
        return;
    }
    floats_.insert_or_assign(std::string(property), v);
    touch();
}

float Material::getFloat(std::string_view property, float fallback) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? fallback : it->second;
}

bool Material::hasFloat(std::string_view property) const {
    return floats_.contains(property);
}

}  // namespace engine

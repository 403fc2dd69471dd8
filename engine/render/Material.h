#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/Math.h"
#include "engine/render/Texture.h"

namespace engine {

// Lit: sun, ambient, point/spot lights, fog. Unlit: colour x texture + emission, fogged. Transparent:
// lit, alpha blended, drawn after the opaque pass back to front. Sky: only as the frame's skybox.
enum class ShaderKind { Lit, Unlit, Transparent, Sky };

// How a surface looks. Every change takes a fresh version (unique across materials). Share one
// std::shared_ptr<Material> between renderers; `clone()` gives one renderer its own instance.
//
// Named properties: setColor/getColor and setFloat/getFloat by name. "color" and "emission" address
// the main colour and the emission colour. Known names: floats "specular" (strength, default 0) and
// "smoothness" (0..1, default 0.5) for lit surfaces; for Sky, colors "top", "horizon", "bottom",
// float "exposure" (default 1), and the texture is read as an equirectangular panorama.
class Material {
public:
    explicit Material(std::string name = "Material", ShaderKind shader = ShaderKind::Lit);

    std::shared_ptr<Material> clone() const;  // same look, a new version

    const std::string& name() const { return name_; }
    void setName(std::string n);
    ShaderKind shader() const { return shader_; }
    void setShader(ShaderKind s);

    Color color() const { return color_; }
    void setColor(Color c);
    Color emission() const { return emission_; }  // added after lighting
    void setEmission(Color c);

    const std::shared_ptr<const Texture>& texture() const { return texture_; }
    void setTexture(std::shared_ptr<const Texture> t);
    Vec2 tiling() const { return tiling_; }
    Vec2 offset() const { return offset_; }
    void setTiling(Vec2 tiling, Vec2 offset = Vec2(0));

    bool doubleSided() const { return doubleSided_; }  // no back-face culling, both sides lit
    void setDoubleSided(bool on);

    void setColor(std::string_view property, Color c);
    Color getColor(std::string_view property, Color fallback = {}) const;
    bool hasColor(std::string_view property) const;
    // Non-finite values are logged and ignored.
    void setFloat(std::string_view property, float v);
    float getFloat(std::string_view property, float fallback = 0.f) const;
    bool hasFloat(std::string_view property) const;
    const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
    const std::map<std::string, float, std::less<>>& floats() const { return floats_; }

    uint64_t version() const { return version_; }

private:
    void touch();

    std::string name_;
    ShaderKind shader_;
    Color color_{1, 1, 1, 1};
    Color emission_{0, 0, 0, 1};
    std::shared_ptr<const Texture> texture_;
    Vec2 tiling_{1, 1};
    Vec2 offset_{0, 0};
    bool doubleSided_ = false;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    uint64_t version_ = 0;
};

}  // namespace engine

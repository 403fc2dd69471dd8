/*
 * Keeps GL copies of meshes and textures, keyed by the address of the CPU object, and uploads
 * again when that object's version changes. mesh() and texture() stamp the entry with the frame
 * number, refresh it if stale, and return null or 0 when there is nothing to draw with. evict()
 * drops entries whose stamp has grown too old, while release() and releaseAll() drop them at once.
 * Uploading and deleting need the GL context current.
 */
#include "engine/gl/GpuCache.h"

#include <algorithm>
#include <cstddef>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"
#include "engine/gl/Shaders.h"

namespace engine::gl {
namespace {
struct PackedVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};
// 12 + 12 + 8 + 4 bytes: the size matches the sum of the fields, so there is no padding between or
// after them.
static_assert(sizeof(PackedVertex) == 36);

// Rounds to nearest, so 0.5 becomes 127.5 + 0.5 = 128. The clamp comes first because converting an
// out-of-range float to a byte is undefined.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

const void* offset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}
}  // namespace

GpuCache::~GpuCache() {
    releaseAll();
}

// Zeroing the names tells upload() to create new ones and makes a second call harmless.
void GpuCache::destroy(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vertexBuffer) glDeleteBuffers(1, &m.vertexBuffer);
    if (m.indexBuffer) glDeleteBuffers(1, &m.indexBuffer);
    m.vao = m.vertexBuffer = m.indexBuffer = 0;
}

// The result points into meshes_, so it must not be used after the entry is released or evicted.
const GpuMesh* GpuCache::mesh(const Mesh& mesh, uint64_t frame) {
    GpuMesh& entry = meshes_[&mesh];
    entry.lastUsed = frame;
    if (entry.version != mesh.version()) {
        // Recorded before validation, so a broken mesh is logged once and then stays undrawn,
        // without a new check each frame, until its version changes.
        entry.version = mesh.version();
        if (std::string why = mesh.validate(); !why.empty()) {
            destroy(entry);
            entry.valid = false;
            Log::error("Renderer: mesh '" + mesh.name + "' " + why + "; not drawn");
        } else {
            upload(mesh, entry);
        }
    }
    return entry.valid ? &entry : nullptr;
}

void GpuCache::upload(const Mesh& mesh, GpuMesh& out) {
    if (!out.vao) {
        glGenVertexArrays(1, &out.vao);
        glGenBuffers(1, &out.vertexBuffer);
        glGenBuffers(1, &out.indexBuffer);
    }
    const size_t n = mesh.vertexCount();
    scratch_.resize(n * sizeof(PackedVertex));
    auto* v = reinterpret_cast<PackedVertex*>(scratch_.data());
    // A missing attribute gets a default, but an array that is present must cover every vertex, as
    // it is indexed unchecked.
    for (size_t i = 0; i < n; ++i) {
        const Vec3 p = mesh.positions[i];
        const Vec3 nn = mesh.normals.empty() ? kUp : mesh.normals[i];
        const Vec2 uv = mesh.uvs.empty() ? Vec2(0) : mesh.uvs[i];
        const Color c = mesh.colors.empty() ? Color{} : mesh.colors[i];
        v[i] = {{p.x, p.y, p.z},
                {nn.x, nn.y, nn.z},
                {uv.x, uv.y},
                {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}};
    }
    // The vertex array records the index buffer binding and, through each attribute pointer, the
    // vertex buffer bound at that moment. So it is bound first, both buffers next and the pointers
    // last; unbinding it at the end keeps later index buffer binds from altering this mesh.
    glBindVertexArray(out.vao);
    glBindBuffer(GL_ARRAY_BUFFER, out.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size()), scratch_.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, out.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = sizeof(PackedVertex);
    glEnableVertexAttribArray(kSlotPosition);
    glVertexAttribPointer(kSlotPosition, 3, GL_FLOAT, GL_FALSE, stride,
                          offset(offsetof(PackedVertex, position)));
    glEnableVertexAttribArray(kSlotNormal);
    glVertexAttribPointer(kSlotNormal, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(PackedVertex, normal)));
    glEnableVertexAttribArray(kSlotUv);
    glVertexAttribPointer(kSlotUv, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(PackedVertex, uv)));
    glEnableVertexAttribArray(kSlotColor);
    glVertexAttribPointer(kSlotColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          offset(offsetof(PackedVertex, color)));
    glBindVertexArray(0);
    out.submeshes = mesh.submeshes;
    if (out.submeshes.empty() && !mesh.indices.empty())
        out.submeshes.push_back({0, static_cast<uint32_t>(mesh.indices.size())});
    out.valid = true;
    ++uploads_;
}

unsigned GpuCache::texture(const Texture& texture, uint64_t frame) {
    if (texture.empty()) return 0;
    GpuTexture& entry = textures_[&texture];
    entry.lastUsed = frame;
    if (entry.version != texture.version()) {
        entry.version = texture.version();
        // A refused upload also drops the previous version's texture, so the caller gets 0 instead
        // of an outdated picture.
        if (!upload(texture, entry) && entry.id) {
            glDeleteTextures(1, &entry.id);
            entry.id = 0;
        }
    }
    return entry.id;
}

bool GpuCache::upload(const Texture& texture, GpuTexture& out) {
    // Queried on first use, when a context is needed anyway, and then kept; 0 means not asked yet.
    if (maxTextureSize_ == 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    if (texture.width() > maxTextureSize_ || texture.height() > maxTextureSize_) {
        Log::error("Renderer: texture '" + texture.name + "' " + std::to_string(texture.width()) + "x" +
                   std::to_string(texture.height()) + " exceeds the GL limit " +
                   std::to_string(maxTextureSize_));
        return false;
    }
    if (!out.id) glGenTextures(1, &out.id);
    glBindTexture(GL_TEXTURE_2D, out.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture.pixels().data());
    const bool linear = texture.filter() == TextureFilter::Linear;
    const GLint wrap = texture.wrap() == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    if (texture.mipmaps()) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    } else {
        // GL's default minifying filter expects mipmaps, and a texture without them would be
        // incomplete under it, so a plain filter must be set here.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ++uploads_;
    return true;
}

// The pointer serves only as a lookup key; the mesh behind it is not read.
void GpuCache::release(const Mesh* mesh) {
    if (auto it = meshes_.find(mesh); it != meshes_.end()) {
        destroy(it->second);
        meshes_.erase(it);
    }
}

void GpuCache::release(const Texture* texture) {
    if (auto it = textures_.find(texture); it != textures_.end()) {
        if (it->second.id) glDeleteTextures(1, &it->second.id);
        textures_.erase(it);
    }
}

void GpuCache::releaseAll() {
    for (auto& [key, m] : meshes_) destroy(m);
    meshes_.clear();
    for (auto& [key, t] : textures_)
        if (t.id) glDeleteTextures(1, &t.id);
    textures_.clear();
}

// The age is an unsigned difference, so frame must not lie behind an entry's stamp or it wraps to
// a huge age. With maxAge 100, an entry last used in frame 20 survives frame 120 and goes in frame
// 121.
void GpuCache::evict(uint64_t frame, uint64_t maxAge) {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (frame - it->second.lastUsed > maxAge) {
            destroy(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (frame - it->second.lastUsed > maxAge) {
            if (it->second.id) glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine::gl

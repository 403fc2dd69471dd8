#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace engine::gl {

struct GpuMesh {
    unsigned vao = 0, vertexBuffer = 0, indexBuffer = 0;
    std::vector<SubMesh> submeshes;
    uint64_t version = 0;
    uint64_t lastUsed = 0;
    bool valid = false;  // false: the mesh failed validation (logged once for this version)
};

// GPU copies of meshes and textures, keyed by address and refreshed when the version changes.
// Entries not used for `maxAge` frames are dropped by `evict`. Needs the GL context current.
class GpuCache {
public:
    GpuCache() = default;
    ~GpuCache();
    GpuCache(const GpuCache&) = delete;
    GpuCache& operator=(const GpuCache&) = delete;

    // Null for an invalid mesh. Vertex slots 0-3 are set up in the mesh's vertex array; the renderer
    // points the instance slots at its own buffer.
    const GpuMesh* mesh(const Mesh& mesh, uint64_t frame);
    // 0 for an empty texture or one the driver cannot hold (logged).
    unsigned texture(const Texture& texture, uint64_t frame);

    void release(const Mesh* mesh);
    void release(const Texture* texture);
    void releaseAll();
    void evict(uint64_t frame, uint64_t maxAge);

    size_t meshCount() const { return meshes_.size(); }
    size_t textureCount() const { return textures_.size(); }
    int uploads() const { return uploads_; }  // mesh and texture uploads since the last resetUploads
    void resetUploads() { uploads_ = 0; }

private:
    struct GpuTexture {
        unsigned id = 0;
        uint64_t version = 0;
        uint64_t lastUsed = 0;
    };
    static void destroy(GpuMesh& m);
    void upload(const Mesh& mesh, GpuMesh& out);
    bool upload(const Texture& texture, GpuTexture& out);

    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Texture*, GpuTexture> textures_;
    std::vector<uint8_t> scratch_;
    int uploads_ = 0;
    int maxTextureSize_ = 0;
};

}  // namespace engine::gl

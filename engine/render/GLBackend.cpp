// The OpenGL 3.3 core backend: mesh and texture caches, the sun's shadow map, sky, lit/unlit
// meshes, blended meshes and streamed sprites.
#include "engine/core/Log.h"
#include "engine/render/GLShaders.h"
#include "engine/render/RenderBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

using namespace rmath;

namespace {

// Returns the shader object even when compilation fails: the error is only logged here, and the
// failed link in Program::build is what reports it to the caller.
GLuint compile(GLenum type, const char* src, const char* what) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        LogError(std::string("Render: shader ") + what + " failed: " + log);
    }
    return s;
}

// A linked program with its uniform locations cached by name. id stays 0 until build runs, and a
// program whose link failed keeps its id so that the backend's destructor can delete it.
struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locations;
    bool build(const char* vs, const char* fs, const char* what) {
        GLuint v = compile(GL_VERTEX_SHADER, vs, what), f = compile(GL_FRAGMENT_SHADER, fs, what);
        id = glCreateProgram();
        glAttachShader(id, v);
        glAttachShader(id, f);
        glLinkProgram(id);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetProgramInfoLog(id, sizeof log, nullptr, log);
            LogError(std::string("Render: program ") + what + " failed to link: " + log);
            return false;
        }
        return true;
    }
    GLint loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        // A name that is not an active uniform gives -1, which is cached too; GL ignores uniform
        // uploads to -1, so callers need not check.
        GLint l = glGetUniformLocation(id, name);
        locations.emplace(name, l);
        return l;
    }
};

// GPU copy of one mesh. version is the Mesh version last examined and valid tells whether that
// version could be drawn, so a rejected version of a mesh that already has a VAO is not scanned
// again. The capacities are in bytes, not elements.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint32_t version = 0;
    GLsizei indexCount = 0;
    size_t vertexCapacity = 0, indexCapacity = 0;
    uint64_t lastUsed = 0;
    bool valid = false;
};

// Serves both kinds of texture: sampled ones use tex and version, render targets use tex, fbo,
// depth and the size. A nonzero fbo marks a target that has its storage.
struct GpuTexture {
    GLuint tex = 0;
    uint32_t version = 0;
    uint64_t lastUsed = 0;
    GLuint fbo = 0, depth = 0; // render targets
    int width = 0, height = 0;
};

// Interleaved layout of 36 bytes: 12 position, 12 normal, 4 colour, 8 texture coordinates. The
// attribute pointers in mesh() take their offsets and stride from it.
struct PackedVertex {
    float px, py, pz;
    float nx, ny, nz;
    uint8_t r, g, b, a;
    float u, v;
};

// Sends the inverse transpose so that normals stay perpendicular to their surface under uneven
// scale: a model scaled by (2, 1, 1) gives a matrix with the diagonal (0.5, 1, 1).
void setMat3FromModel(GLint loc, const M4& m) {
    // Normal matrix: inverse transpose of the upper 3x3.
    const float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2), d = m.at(1, 0), e = m.at(1, 1),
                f = m.at(1, 2), g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (std::fabs(det) < 1e-20f) det = 1e-20f;
    // Each cofactor below is multiplied by k, so n ends up as the full inverse transpose. It is
    // stored by rows, which is why the upload asks GL to transpose it.
    const float k = 1.0f / det;
    // inverse (row-major) then transpose → column-major upload of the cofactor matrix.
    float n[9] = {(e * i - f * h) * k,  -(d * i - f * g) * k, (d * h - e * g) * k,
                  -(b * i - c * h) * k, (a * i - c * g) * k,  -(a * h - b * g) * k,
                  (b * f - c * e) * k,  -(a * f - c * d) * k, (a * e - b * d) * k};
    // n is the cofactor matrix row by row, which is the inverse transpose times det.
    glUniformMatrix3fv(loc, 1, GL_TRUE, n);
}

// Works on the current GL context in the order BeginFrame, DrawCamera for each camera, EndFrame.
// DrawCamera renders the shadow map first, then clears and draws sky, opaque meshes, transparent
// meshes and sprites. GPU copies are made on first use, looked up by instance id, refreshed when
// the source's version changes (render targets: its size) and dropped by EndFrame when idle.
// Construction, drawing and destruction all need the context to be current.
class GLBackend final : public RenderBackend {
public:
    GLBackend() {
        // && stops at the first failure, so later programs keep id 0; ok_ then makes DrawCamera
        // return at once.
        ok_ = lit_.build(glsl::kLitVertex, glsl::kLitFragment, "lit") &&
              depth_.build(glsl::kDepthVertex, glsl::kDepthFragment, "depth") &&
              sky_.build(glsl::kSkyVertex, glsl::kSkyFragment, "sky") &&
              sprite_.build(glsl::kSpriteVertex, glsl::kSpriteFragment, "sprite");
        // The core profile refuses to draw without a bound VAO, so drawSky binds this one, which
        // has no attributes.
        glGenVertexArrays(1, &emptyVao_);
        glGenVertexArrays(1, &spriteVao_);
        glGenBuffers(1, &spriteVbo_);
        // glVertexAttribPointer records the buffer bound at that moment in the bound VAO, so both
        // must be bound before the pointers are set. drawSprites can then refill the buffer
        // without describing its layout again.
        glBindVertexArray(spriteVao_);
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                              (void*)offsetof(SpriteVertex, x));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                              (void*)offsetof(SpriteVertex, u));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpriteVertex),
                              (void*)offsetof(SpriteVertex, r));
        glBindVertexArray(0);
        // Returned by texture() when a material has no texture or its render target has not been
        // drawn yet; with a single texel, every coordinate samples white.
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (!ok_) LogError("Render: the GL backend could not build its shaders; nothing will be drawn");
    }

    ~GLBackend() override {
        for (auto& [id, m] : meshes_) release(m);
        for (auto& [id, t] : textures_) release(t);
        glDeleteBuffers(1, &spriteVbo_);
        glDeleteVertexArrays(1, &spriteVao_);
        glDeleteVertexArrays(1, &emptyVao_);
        glDeleteTextures(1, &white_);
        if (shadowTex_) glDeleteTextures(1, &shadowTex_);
        if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
        for (Program* p : {&lit_, &depth_, &sky_, &sprite_})
            if (p->id) glDeleteProgram(p->id);
    }

    bool isGL() const override { return true; }

    unsigned NativeTexture(const RenderTexture& target) override {
        auto it = textures_.find(target.instanceId());
        // 0 means the target has no GPU storage: it was not drawn into yet, or EndFrame dropped
        // it.
        if (it == textures_.end() || !it->second.fbo) return 0;
        it->second.lastUsed = frame_; // shown on screen: keep it
        return it->second.tex;
    }

    void BeginFrame(int w, int h) override {
        ++frame_;
        screenW_ = w, screenH_ = h;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        // glClear obeys the scissor box and the write masks, so whatever earlier drawing left in
        // them is reset before the clear.
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    void EndFrame() override {
        // Drop GPU copies of meshes and textures nobody drew for a while.
        if (frame_ % 120 == 0) {
            // Idle copies go at the first multiple of 120 that is more than 240 frames past their
            // last use: last used in frame 100, kept at 240 (140 idle), released at 360 (260
            // idle). erase returns the next iterator, so the loop advances only on the other
            // branch.
            for (auto it = meshes_.begin(); it != meshes_.end();)
                if (frame_ - it->second.lastUsed > 240)
                    release(it->second), it = meshes_.erase(it);
                else
                    ++it;
            for (auto it = textures_.begin(); it != textures_.end();)
                if (frame_ - it->second.lastUsed > 240)
                    release(it->second), it = textures_.erase(it);
                else
                    ++it;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, screenW_, screenH_);
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
    }

    void DrawCamera(const CameraFrame& f) override {
        if (!ok_) return;
        // Must come first: it binds its own framebuffer and viewport, which the lines below then
        // replace.
        if (f.shadows) drawShadowMap(f);

        GLuint fbo = 0;
        if (f.target) fbo = renderTarget(*f.target);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(f.viewportX, f.viewportY, f.viewportW, f.viewportH);
        // The viewport alone does not limit glClear; the scissor box keeps one camera's clear from
        // wiping the rest of a shared target.
        glEnable(GL_SCISSOR_TEST);
        glScissor(f.viewportX, f.viewportY, f.viewportW, f.viewportH);
        glDepthMask(GL_TRUE);
        GLbitfield clear = 0;
        // The numbers follow the order of CameraClearFlags: 0 skybox, 1 solid colour, 2 depth
        // only, 3 nothing. With 3 the earlier colour and depth stay, so new meshes are tested
        // against what was drawn before.
        if (f.clearFlags == 0 || f.clearFlags == 1) {
            clear |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
            glClearColor(f.background.x, f.background.y, f.background.z, 1);
        } else if (f.clearFlags == 2) {
            clear |= GL_DEPTH_BUFFER_BIT;
        }
        if (clear) glClear(clear);
        if (f.clearFlags == 0) drawSky(f);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);

        glUseProgram(lit_.id);
        setFrameUniforms(f);
        for (const DrawItem& d : f.opaque) drawMesh(f, d);

        // Blended surfaces are tested against the opaque depth but do not write their own, so one
        // cannot hide another that is drawn after it. The list is drawn in the order it comes in.
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        for (const DrawItem& d : f.transparent) {
            // Separate factors keep an opaque target opaque: source alpha 0.5 over alpha 1 gives
            // 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75. Additive surfaces only
            // add their colour, scaled by their alpha.
            if (d.material->shader == ShaderKind::Additive)
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            drawMesh(f, d);
        }
        drawSprites(f);

        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_POLYGON_OFFSET_FILL);
        if (f.target) {
            GpuTexture& t = textures_[f.target->instanceId()];
            // The target is sampled with mipmaps, so the smaller levels must be rebuilt after each
            // render, or a minified view would show old content.
            glBindTexture(GL_TEXTURE_2D, t.tex);
            glGenerateMipmap(GL_TEXTURE_2D);
            if (f.target->readBack) {
                std::vector<uint8_t> px(size_t(t.width) * t.height * 4);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
                // Top row first like every CPU-side image.
                auto& out = f.target->readBackPixels();
                out.resize(px.size());
                // GL's first row is the bottom one, so with height 4 output row 0 takes source row
                // 3.
                const size_t row = size_t(t.width) * 4;
                for (int y = 0; y < t.height; ++y)
                    std::memcpy(out.data() + row * y, px.data() + row * (t.height - 1 - y), row);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    }

private:
    void release(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
        m = {};
    }
    void release(GpuTexture& t) {
        if (t.tex) glDeleteTextures(1, &t.tex);
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.depth) glDeleteRenderbuffers(1, &t.depth);
        t = {};
    }

    /// Uploads (or re-uploads on a version change) and returns the mesh's VAO; null when the
    /// mesh data is unusable (indices out of range, missing positions).
    GpuMesh* mesh(const Mesh& m) {
        // Creates an empty entry on first sight. The reference stays good while other meshes are
        // added, because unordered_map does not move its elements on a rehash.
        GpuMesh& g = meshes_[m.instanceId()];
        g.lastUsed = frame_;
        if (g.vao && g.version == m.version()) return g.valid ? &g : nullptr;
        g.version = m.version();
        const auto& v = m.vertices();
        const auto& n = m.normals();
        const auto& c = m.colors();
        const auto& uv = m.uv();
        const auto& t = m.triangles();
        // Stays false through each early return below, so a bad new version is not drawn with the
        // old buffers.
        g.valid = false;
        if (v.empty() || t.size() < 3) return nullptr;
        // One index past the vertices refuses the whole mesh, as GL would read outside the buffer:
        // with 4 vertices the largest index allowed is 3.
        for (uint32_t i : t)
            if (i >= v.size()) {
                LogWarning("Render: mesh '" + m.name() +
                           "' has a triangle index past its vertices; not drawn");
                return nullptr;
            }
        std::vector<PackedVertex> packed(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            PackedVertex& p = packed[i];
            p.px = v[i].x, p.py = v[i].y, p.pz = v[i].z;
            // Normals, colours and texture coordinates may be empty or shorter than the positions;
            // the missing ones become up, white and (0, 0).
            Vector3 nn = i < n.size() ? n[i] : Vector3{0, 1, 0};
            p.nx = nn.x, p.ny = nn.y, p.nz = nn.z;
            Color cc = i < c.size() ? c[i] : Color{1, 1, 1, 1};
            p.r = Color32::ToByte(cc.r), p.g = Color32::ToByte(cc.g), p.b = Color32::ToByte(cc.b),
            p.a = Color32::ToByte(cc.a);
            Vector2 tc = i < uv.size() ? uv[i] : Vector2{0, 0};
            p.u = tc.x, p.v = tc.y;
        }
        // A trailing partial triangle is left off: 7 indices give 6.
        const size_t usable = t.size() - t.size() % 3;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            // The index buffer binding is part of the VAO, so the VAO has to be bound first; it is
            // unbound at the end so that later buffer binds cannot alter it.
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PackedVertex),
                                  (void*)offsetof(PackedVertex, px));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(PackedVertex),
                                  (void*)offsetof(PackedVertex, nx));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(PackedVertex),
                                  (void*)offsetof(PackedVertex, r));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(PackedVertex),
                                  (void*)offsetof(PackedVertex, u));
        } else {
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        }
        const GLenum usage = m.dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
        const size_t vbytes = packed.size() * sizeof(PackedVertex), ibytes = usable * sizeof(uint32_t);
        // Dynamic meshes that still fit get fresh storage of the same size, so the driver need not
        // wait for draws using the old data. A buffer for 100 vertices holds 3600 bytes: 80
        // vertices (2880) keep that size, 120 (4320) take the other branch and raise it.
        if (m.dynamic && vbytes <= g.vertexCapacity) {
            glBufferData(GL_ARRAY_BUFFER, g.vertexCapacity, nullptr, usage); // orphan, then refill
            glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, packed.data());
        } else {
            glBufferData(GL_ARRAY_BUFFER, vbytes, packed.data(), usage);
            g.vertexCapacity = vbytes;
        }
        if (ibytes != g.indexCapacity) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, t.data(), usage);
            g.indexCapacity = ibytes;
        } else {
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, t.data());
        }
        g.indexCount = GLsizei(usable);
        glBindVertexArray(0);
        g.valid = true;
        return &g;
    }

    GLuint texture(const Texture* t) {
        if (!t) return white_;
        GpuTexture& g = textures_[t->instanceId()];
        g.lastUsed = frame_;
        // Targets are filled by drawing, not from CPU pixels, so version is not looked at.
        if (t->isRenderTarget()) return g.tex ? g.tex : white_;
        if (g.tex && g.version == t->version()) return g.tex;
        if (!g.tex) glGenTextures(1, &g.tex);
        g.version = t->version();
        glBindTexture(GL_TEXTURE_2D, g.tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t->pixels().data());
        const bool mips = t->filterMode == FilterMode::Trilinear;
        if (mips) glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        t->filterMode == FilterMode::Point ? GL_NEAREST
                                                           : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        t->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
        const GLint wrap = t->wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        return g.tex;
    }

    // Returns the framebuffer for rt, building colour texture, depth-stencil buffer and
    // framebuffer when they are missing or the size has changed; a resize loses the old image.
    GLuint renderTarget(RenderTexture& rt) {
        GpuTexture& g = textures_[rt.instanceId()];
        g.lastUsed = frame_;
        if (g.fbo && g.width == rt.width() && g.height == rt.height()) return g.fbo;
        release(g);
        // release cleared the whole entry, lastUsed included; without this EndFrame could take the
        // target for idle.
        g.lastUsed = frame_;
        g.width = rt.width(), g.height = rt.height();
        glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g.width, g.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Allocates the smaller levels: the mipmapped filter set above makes the texture
        // incomplete without them.
        glGenerateMipmap(GL_TEXTURE_2D);
        glGenRenderbuffers(1, &g.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, g.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, g.width, g.height);
        glGenFramebuffers(1, &g.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.tex, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g.depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            LogError("Render: render texture " + std::to_string(g.width) + "x" + std::to_string(g.height) +
                     " is not a complete framebuffer");
        return g.fbo;
    }

    // Draws the depth of f.shadowCasters through the light's matrix. One map serves the cameras in
    // turn, each overwriting it, so it has to be drawn just before the camera that samples it.
    void drawShadowMap(const CameraFrame& f) {
        // Clamped before the comparison below, so asking for 8192 twice reuses the same 4096 map.
        const int size = std::clamp(f.shadowMapSize, 256, 4096);
        if (!shadowFbo_ || shadowSize_ != size) {
            if (shadowTex_) glDeleteTextures(1, &shadowTex_);
            if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
            glGenTextures(1, &shadowTex_);
            glBindTexture(GL_TEXTURE_2D, shadowTex_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                         nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // With comparison on, a shadow sampler returns the outcome of the test reference <=
            // stored depth instead of the depth itself.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
            // There is no colour attachment, so colour output is switched off; the framebuffer
            // remembers this, and it needs doing only when the map is rebuilt.
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            shadowSize_ = size;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, size, size);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE); // thin shapes (planes, wheels) cast from either side
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depth away from the light, more so on steep slopes, so that lit
        // surfaces do not shadow themselves.
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depth_.id);
        const GLint mvp = depth_.loc("uMVP");
        for (const DrawItem& d : f.shadowCasters) {
            GpuMesh* g = mesh(*d.mesh);
            if (!g) continue;
            M4 m = f.shadowViewProjection * d.model;
            glUniformMatrix4fv(mvp, 1, GL_FALSE, m.m);
            glBindVertexArray(g->vao);
            glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindVertexArray(0);
    }

    // Runs the sky shader over a single triangle without attributes. With the depth test off
    // nothing is written to depth, so meshes drawn later cover the sky.
    void drawSky(const CameraFrame& f) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(sky_.id);
        M4 inv = inverse(f.viewProjection);
        glUniformMatrix4fv(sky_.loc("uInvViewProj"), 1, GL_FALSE, inv.m);
        glUniform3f(sky_.loc("uEye"), f.eye.x, f.eye.y, f.eye.z);
        glUniform3f(sky_.loc("uZenith"), f.skyZenith.x, f.skyZenith.y, f.skyZenith.z);
        glUniform3f(sky_.loc("uHorizon"), f.skyHorizon.x, f.skyHorizon.y, f.skyHorizon.z);
        glUniform3f(sky_.loc("uGround"), f.skyGround.x, f.skyGround.y, f.skyGround.z);
        glUniform3f(sky_.loc("uSunDir"), f.sunDirection.x, f.sunDirection.y, f.sunDirection.z);
        glUniform3f(sky_.loc("uSunColor"), f.sunColor.x, f.sunColor.y, f.sunColor.z);
        glUniform1i(sky_.loc("uHasSun"), f.hasSun ? 1 : 0);
        glUniform1i(sky_.loc("uFog"), f.fogMode >= 0 ? 1 : 0);
        glUniform3f(sky_.loc("uFogColor"), f.fogColor.x, f.fogColor.y, f.fogColor.z);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
    }

    // glUniform calls act on the program in use, so p must be that program.
    void setFogUniforms(Program& p, const CameraFrame& f) {
        glUniform1i(p.loc("uFogMode"), f.fogMode);
        glUniform3f(p.loc("uFogColor"), f.fogColor.x, f.fogColor.y, f.fogColor.z);
        glUniform3f(p.loc("uFogParams"), f.fogDensity, f.fogStart, f.fogEnd);
        glUniform3f(p.loc("uEye"), f.eye.x, f.eye.y, f.eye.z);
    }

    void setFrameUniforms(const CameraFrame& f) {
        Program& p = lit_;
        glUniformMatrix4fv(p.loc("uViewProj"), 1, GL_FALSE, f.viewProjection.m);
        glUniformMatrix4fv(p.loc("uShadowVP"), 1, GL_FALSE,
                           f.shadows ? f.shadowViewProjection.m : M4::identity().m);
        glUniform3f(p.loc("uAmbientSky"), f.ambientSky.x, f.ambientSky.y, f.ambientSky.z);
        glUniform3f(p.loc("uAmbientGround"), f.ambientGround.x, f.ambientGround.y, f.ambientGround.z);
        setFogUniforms(p, f);
        int dirs = 0;
        float dd[6] = {}, dc[6] = {};
        // Type 0 lights are directional; the first two are taken and further ones skipped. The
        // arrays hold three floats per light, so the second starts at index 3, and the shader
        // receives the opposite of l.direction.
        for (const GpuLight& l : f.lights) {
            if (l.type != 0 || dirs >= 2) continue;
            dd[dirs * 3] = -l.direction.x, dd[dirs * 3 + 1] = -l.direction.y,
                      dd[dirs * 3 + 2] = -l.direction.z;
            dc[dirs * 3] = l.color.x, dc[dirs * 3 + 1] = l.color.y, dc[dirs * 3 + 2] = l.color.z;
            ++dirs;
        }
        glUniform1i(p.loc("uDirCount"), dirs);
        glUniform3fv(p.loc("uDirDir"), 2, dd);
        glUniform3fv(p.loc("uDirColor"), 2, dc);
        glUniform1f(p.loc("uShadowStrength"), f.shadowStrength);
        glUniform1i(p.loc("uShadowTaps"), f.shadowFilterTaps);
        glUniform1f(p.loc("uShadowTexel"), 1.0f / float(std::max(1, shadowSize_)));
        // Bias along the normal of about one and a half shadow texels in world units.
        float texelWorld =
            f.shadows ? 2.0f / (f.shadowViewProjection.at(0, 0) * float(std::max(1, shadowSize_))) : 0;
        glUniform1f(p.loc("uShadowNormalBias"), std::fabs(texelWorld) * 1.5f);
        glUniform1i(p.loc("uMainTex"), 0);
        glUniform1i(p.loc("uShadowMap"), 1);
        // The shadow map stays on unit 1 for the whole pass while drawMesh swaps material textures
        // on unit 0, hence the return to unit 0.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, f.shadows ? shadowTex_ : 0);
        glActiveTexture(GL_TEXTURE0);
    }

    // Packs the lights listed in idx into vec4 arrays: position with range, colour, and direction
    // with cone limit. The list ends at n or at the first negative index, so 4, 7, -1 sends lights
    // 4 and 7. The local arrays hold 32 floats, which limits n to 8.
    void lightArrays(const CameraFrame& f, const int* idx, int n, const char* countName, const char* posName,
                     const char* colorName, const char* dirName) {
        float pos[32] = {}, col[32] = {}, dir[32] = {};
        int count = 0;
        for (int i = 0; i < n && idx[i] >= 0; ++i) {
            const GpuLight& l = f.lights[idx[i]];
            pos[count * 4] = l.position.x, pos[count * 4 + 1] = l.position.y,
                        pos[count * 4 + 2] = l.position.z, pos[count * 4 + 3] = l.range;
            col[count * 4] = l.color.x, col[count * 4 + 1] = l.color.y, col[count * 4 + 2] = l.color.z;
            dir[count * 4] = l.direction.x, dir[count * 4 + 1] = l.direction.y,
                        dir[count * 4 + 2] = l.direction.z;
            // Type 2 carries the cosine of its outer cone; the -2 for the other types lies below
            // any real cosine.
            dir[count * 4 + 3] = l.type == 2 ? l.cosOuter : -2.0f;
            ++count;
        }
        glUniform1i(lit_.loc(countName), count);
        if (count) {
            glUniform4fv(lit_.loc(posName), count, pos);
            glUniform4fv(lit_.loc(colorName), count, col);
            glUniform4fv(lit_.loc(dirName), count, dir);
        }
    }

    // Needs lit_ in use and setFrameUniforms done, since it sets just what varies per item;
    // blending is left to the caller. Two winding flips cancel: a mirrored item seen by a camera
    // with invertCulling keeps clockwise fronts.
    void drawMesh(const CameraFrame& f, const DrawItem& d) {
        GpuMesh* g = mesh(*d.mesh);
        if (!g) return;
        const Material& m = *d.material;
        Program& p = lit_;
        glUniformMatrix4fv(p.loc("uModel"), 1, GL_FALSE, d.model.m);
        setMat3FromModel(p.loc("uNormalMat"), d.model);
        glUniform4f(p.loc("uColor"), m.color.r, m.color.g, m.color.b, m.color.a);
        // Uniforms keep their value between draws, so emission is sent as 0 when the keyword is
        // off, or the last mesh's glow would carry over.
        const bool emission = m.IsKeywordEnabled("_EMISSION");
        glUniform3f(p.loc("uEmission"), emission ? m.emissionColor.r : 0, emission ? m.emissionColor.g : 0,
                    emission ? m.emissionColor.b : 0);
        glUniform1f(p.loc("uSmoothness"), std::clamp(m.smoothness, 0.0f, 1.0f));
        glUniform1f(p.loc("uMetallic"), std::clamp(m.metallic, 0.0f, 1.0f));
        glUniform1i(p.loc("uUnlit"),
                    m.shader == ShaderKind::Unlit || m.shader == ShaderKind::Additive ? 1 : 0);
        glUniform2f(p.loc("uUVScale"), m.mainTextureScale.x, m.mainTextureScale.y);
        glUniform1i(p.loc("uShadows"), f.shadows && d.receiveShadows ? 1 : 0);
        lightArrays(f, d.pixelLights, 8, "uPLightCount", "uPLightPos", "uPLightColor", "uPLightDir");
        lightArrays(f, d.vertexLights, 4, "uVLightCount", "uVLightPos", "uVLightColor", "uVLightDir");
        // Unit 0 is selected before texture() runs, because an upload in there binds to the active
        // unit and would otherwise risk replacing the shadow map.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture(m.mainTexture.get()));
        // Left-handed world: front faces wind clockwise on screen. Mirrors flip it.
        glFrontFace((f.invertCulling != d.mirrored) ? GL_CCW : GL_CW);
        glBindVertexArray(g->vao);
        glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
    }

    // Streams all sprite vertices into one buffer, then draws each batch as a range of it, in list
    // order.
    void drawSprites(const CameraFrame& f) {
        if (f.sprites.empty() || f.spriteVertices.empty()) return;
        glUseProgram(sprite_.id);
        glUniformMatrix4fv(sprite_.loc("uViewProj"), 1, GL_FALSE, f.viewProjection.m);
        setFogUniforms(sprite_, f);
        glUniform1i(sprite_.loc("uMainTex"), 0);
        glBindVertexArray(spriteVao_);
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
        glBufferData(GL_ARRAY_BUFFER, f.spriteVertices.size() * sizeof(SpriteVertex), f.spriteVertices.data(),
                     GL_STREAM_DRAW);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        for (const SpriteBatch& b : f.sprites) {
            // Unlike additive meshes, additive sprites are added without scaling by alpha in the
            // blend stage; uAdditive tells the shader which blend is in force.
            const bool additive = b.material->shader == ShaderKind::Additive;
            if (additive)
                glBlendFunc(GL_ONE, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glUniform1i(sprite_.loc("uAdditive"), additive ? 1 : 0);
            // Set both ways for each batch, as an overlay batch would otherwise leave the depth
            // test off for those after it.
            if (b.overlay)
                glDisable(GL_DEPTH_TEST);
            else
                glEnable(GL_DEPTH_TEST);
            // The negative offset pulls the batch towards the viewer, so a quad lying on a surface
            // wins the depth test against it.
            if (b.depthBias) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(-1.0f, -4.0f);
            } else {
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture(b.texture));
            glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_DEPTH_TEST);
        glBindVertexArray(0);
        glUseProgram(lit_.id);
    }

    bool ok_ = false;
    Program lit_, depth_, sky_, sprite_;
    GLuint emptyVao_ = 0, spriteVao_ = 0, spriteVbo_ = 0, white_ = 0;
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    int screenW_ = 0, screenH_ = 0;
    uint64_t frame_ = 0;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;
};

} // namespace

// Needs a current GL context, as both the version query and the constructor use it. epoxy reports
// 3.3 as 33. Null means the version is too low; a backend whose shaders failed is still returned,
// but its DrawCamera does nothing.
std::unique_ptr<RenderBackend> CreateGLBackend() {
    if (epoxy_gl_version() < 33) {
        LogError("Render: GL 3.3 is not available; drawing nothing");
        return nullptr;
    }
    return std::make_unique<GLBackend>();
}

} // namespace engine

#pragma once
// The geometry a lens flare's brightness is made from: the distance from a lamp or pipe to the
// camera, and the angle (degrees) between the source's forward axis and the camera. A parked car
// under a still camera gives the same figures every frame, so they are kept with the poses that
// gave them and computed again only when a bit of those poses changes: the kept flare is exactly
// the one the full computation gives.
#include "engine/math/Math.h"

#include <cstring>

struct FlareGeometry {
    float distance = 0; ///< m
    float angle = 0;    ///< degrees off the source's forward axis

    void Update(const engine::Vector3& source, const engine::Quaternion& rotation,
                const engine::Vector3& camera) {
        const Key key{source, rotation, camera};
        if (valid_ && std::memcmp(&key, &key_, sizeof key) == 0) return;
        const engine::Vector3 toCamera = camera - source;
        distance = toCamera.magnitude();
        angle = engine::Vector3::Angle(rotation * engine::Vector3::forward(), toCamera);
        key_ = key;
        valid_ = true;
    }

private:
    struct Key {
        engine::Vector3 source;
        engine::Quaternion rotation;
        engine::Vector3 camera;
    };
    static_assert(sizeof(Key) == 10 * sizeof(float), "compared as raw floats");
    Key key_{};
    bool valid_ = false;
};

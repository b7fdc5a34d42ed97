#pragma once
// A drag area: passes pointer drags on its widget to the scene's showroom camera.
#include "engine/ui/PointerEvents.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
template <class T> class Fields;
}
class Orvik_ShowroomCamera;

class Orvik_UI_ShowroomCameraDrag : public Orvik_Core, public engine::DragHandler {
public:
    std::string_view typeName() const override { return "Orvik_UI_ShowroomCameraDrag"; }
    static void Describe(engine::Fields<Orvik_UI_ShowroomCameraDrag>& f);

    engine::Ref<Orvik_ShowroomCamera> showroomCamera;

    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData&) override {}

protected:
    void OnCreate() override;
};

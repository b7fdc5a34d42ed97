/*
 * Lists the control snapshot's members by name for reflection, so that code working on
 * engine::Fields can handle a snapshot generically; a new input needs an entry here to take part
 * in that.
 */
#include "orvik/foundation/Orvik_Inputs.h"

#include "engine/assets/Reflection.h"

void Orvik_Inputs::Describe(engine::Fields<Orvik_Inputs>& f) {
    f.field("throttleInput", &Orvik_Inputs::throttleInput);
    f.field("brakeInput", &Orvik_Inputs::brakeInput);
    f.field("steerInput", &Orvik_Inputs::steerInput);
    f.field("clutchInput", &Orvik_Inputs::clutchInput);
    f.field("handbrakeInput", &Orvik_Inputs::handbrakeInput);
    f.field("boostInput", &Orvik_Inputs::boostInput);
    f.field("gearInput", &Orvik_Inputs::gearInput);
    f.field("orbitX", &Orvik_Inputs::orbitX);
    f.field("orbitY", &Orvik_Inputs::orbitY);
    f.field("scroll", &Orvik_Inputs::scroll);
}

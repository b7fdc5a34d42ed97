/*
 * Holds the record's full constructor, its field list and the colour comparison used by the
 * customization code. The constructor and the list each name every field by hand, so a new field
 * has to be added to both as well as to the struct.
 */
#include "orvik/customization/Orvik_CustomizationData.h"

#include "engine/assets/Reflection.h"

// Long runs of neighbouring parameters share a type, and bool and float convert into each other
// silently, so swapped arguments still compile. Check calls against the declaration order: front
// comes before rear in each pair, and the headlight colour before the smoke colour.
Orvik_CustomizationData::Orvik_CustomizationData(
    bool initialized_, float suspensionDistanceFront_, float suspensionDistanceRear_,
    float suspensionSpringForceFront_, float suspensionSpringForceRear_, float suspensionDamperFront_,
    float suspensionDamperRear_, float suspensionTargetFront_, float suspensionTargetRear_,
    float cambersFront_, float cambersRear_, float gearShiftingThreshold_, float clutchThreshold_,
    bool counterSteering_, bool steeringLimiter_, bool ABS_, bool ESP_, bool TCS_, bool SH_, bool NOS_,
    bool revLimiter_, bool automaticTransmission_, engine::Color headlightColor_,
    engine::Color wheelSmokeColor_)
    : initialized(initialized_), suspensionDistanceFront(suspensionDistanceFront_),
      suspensionDistanceRear(suspensionDistanceRear_),
      suspensionSpringForceFront(suspensionSpringForceFront_),
      suspensionSpringForceRear(suspensionSpringForceRear_), suspensionDamperFront(suspensionDamperFront_),
      suspensionDamperRear(suspensionDamperRear_), suspensionTargetFront(suspensionTargetFront_),
      suspensionTargetRear(suspensionTargetRear_), cambersFront(cambersFront_), cambersRear(cambersRear_),
      gearShiftingThreshold(gearShiftingThreshold_), clutchThreshold(clutchThreshold_),
      counterSteering(counterSteering_), steeringLimiter(steeringLimiter_), ABS(ABS_), ESP(ESP_), TCS(TCS_),
      SH(SH_), NOS(NOS_), revLimiter(revLimiter_), automaticTransmission(automaticTransmission_),
      headlightColor(headlightColor_), wheelSmokeColor(wheelSmokeColor_) {}

void Orvik_CustomizationData::Describe(engine::Fields<Orvik_CustomizationData>& f) {
    using D = Orvik_CustomizationData;
    // The flag is listed along with the values, so whoever goes through the fields can also see
    // whether they were ever filled in.
    f.field("initialized", &D::initialized);
    f.field("suspensionDistanceFront", &D::suspensionDistanceFront);
    f.field("suspensionDistanceRear", &D::suspensionDistanceRear);
    f.field("suspensionSpringForceFront", &D::suspensionSpringForceFront);
    f.field("suspensionSpringForceRear", &D::suspensionSpringForceRear);
    f.field("suspensionDamperFront", &D::suspensionDamperFront);
    f.field("suspensionDamperRear", &D::suspensionDamperRear);
    f.field("suspensionTargetFront", &D::suspensionTargetFront);
    f.field("suspensionTargetRear", &D::suspensionTargetRear);
    f.field("cambersFront", &D::cambersFront);
    f.field("cambersRear", &D::cambersRear);
    f.field("gearShiftingThreshold", &D::gearShiftingThreshold);
    f.field("clutchThreshold", &D::clutchThreshold);
    f.field("counterSteering", &D::counterSteering);
    f.field("steeringLimiter", &D::steeringLimiter);
    f.field("ABS", &D::ABS);
    f.field("ESP", &D::ESP);
    f.field("TCS", &D::TCS);
    f.field("SH", &D::SH);
    f.field("NOS", &D::NOS);
    f.field("revLimiter", &D::revLimiter);
    f.field("automaticTransmission", &D::automaticTransmission);
    f.field("headlightColor", &D::headlightColor);
    f.field("wheelSmokeColor", &D::wheelSmokeColor);
}

// The limit corresponds to a distance of about 0.00001 between the colours. A single channel off
// by 0.000005 gives 2.5e-11 and counts as equal, while one 8-bit step, 1/255, gives about 1.5e-5
// and does not. Alpha weighs as much as the other channels, so opaque white differs from the unset
// paint (1, 1, 1, 0). A NaN channel makes the result false, even for a colour compared with
// itself.
bool Orvik_ColorsEqual(const engine::Color& a, const engine::Color& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}

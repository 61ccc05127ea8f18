// Records that carry a catalog material's values to the attribute creators.
#pragma once

#include "APIdefs.h"

namespace IPC_ZUL44_ {

// A colour; components 0.0 to 1.0.
struct TCOLOR {
    double red;
    double green;
    double blue;
};

// A material's texts and flags.
struct TMATERIAL_PROPS {
    TMATERIAL_PROPS() : collisionFlag(false), intersectionPriority(0) {}
    ~TMATERIAL_PROPS() = default;
    TMATERIAL_PROPS(const TMATERIAL_PROPS&) = delete;
    TMATERIAL_PROPS& operator=(const TMATERIAL_PROPS&) = delete;

    GS::UniString manufacturer;
    GS::UniString description;
    GS::UniString id;
    bool collisionFlag; // true when the catalog says the material takes no part in collisions
    Int32 intersectionPriority;
};

// A material's thermal values, passed to the host without unit conversion.
struct TTHERMAL_PROPS {
    double thermalConductivity;
    double density;
    double heatCapacity;
};

// One layer of a composition: its building material (the low 16 bits of the host index),
// its thickness in millimetres and its component flags.
struct TBASICLAYER_INFO {
    GS::UniString name;
    Int16 buildingMaterialIndex;
    double thickness;
    Int16 flags;
};

} // namespace IPC_ZUL44_

#pragma once
// Finds pixels where the three colour channels disagree so that their median would put ink
// in the wrong place, and replaces them with the true distance.
#include "distance_field.h"

/// Settings of the correction, in pixels of the distance field.
struct ErrorCorrectionSettings {
    double range = 10; // width of the stored distance band
};

/// Corrects `field` in place; returns the number of pixels it changed.
int correctErrors(DistanceField& field, const ErrorCorrectionSettings& settings);

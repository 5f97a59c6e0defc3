/*
 * The constants class's initializer has no work to do.
 */
#include "analytics/Thrift/TYTtrackle_analyticsConstants.h"

void TYTtrackle_analyticsConstants::initialize() {}

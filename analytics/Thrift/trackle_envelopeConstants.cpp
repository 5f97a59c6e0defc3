/*
 * The envelope constants' initializer has nothing to set.
 */
#include "analytics/Thrift/trackle_envelopeConstants.h"

void trackle_envelopeConstants::initialize() {}

#pragma once

// The log schema's constants class. The schema declares no constants, so there is nothing to hold
// and nothing to set up; the class exists because every schema has one.

class TYTtrackle_analyticsConstants {
public:
    /// Sets up the class's constants before its first use: none.
    static void initialize();
};

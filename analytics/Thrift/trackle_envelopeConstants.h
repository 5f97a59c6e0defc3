#pragma once

// The envelope schema's constants class. The schema declares no constants, so there is nothing to
// hold and nothing to set up; the class exists because every schema has one.

class trackle_envelopeConstants {
public:
    /// Sets up the class's constants before its first use: none.
    static void initialize();
};

// Entry point of every test program. Later platform services (clock, sandbox) hook their
// per-test set-up in here through GoogleTest environments.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

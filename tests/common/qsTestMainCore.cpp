/*
 * Runs every registered GoogleTest test under a QCoreApplication, after InstallEnvironment has set
 * the variables.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "qsTestSupport.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QsTest::InstallEnvironment();
    return RUN_ALL_TESTS();
}

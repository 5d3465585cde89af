#include <gtest/gtest.h>

#include <soci/soci.h>

// The dynamic back-end lookup needs only the core header.
TEST(Dependencies, SociOpensSqliteInMemory) {
    soci::session sql("sqlite3://db=:memory:");
    int value = 0;
    sql << "select 40 + 2", soci::into(value);
    EXPECT_EQ(value, 42);
}

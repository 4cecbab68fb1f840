/*
 * Throws a PlentorException and catches it as core::Error, checking that the message, the what()
 * text, the name of the thrown type and the empty inner error can be read through the base
 * reference.
 */
#include "engine/plentorexception.h"

#include <gtest/gtest.h>

using vintrell::engine::PlentorException;

TEST(PlentorExceptionTest, CarriesItsSentenceAndNamesItsType)
{
    try {
        throw PlentorException(QStringLiteral("The plan can not fill the database."));
    } catch (const vintrell::core::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The plan can not fill the database."));
        EXPECT_STREQ(error.what(), "The plan can not fill the database.");
        EXPECT_EQ(vintrell::core::typeNameOf(error), QStringLiteral("PlentorException"));
        EXPECT_EQ(error.inner(), nullptr);
    }
}

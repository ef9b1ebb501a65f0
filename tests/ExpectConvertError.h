// "This call raises the conversion error with this message", for EXPECT_TRUE.
#pragma once

#include "platform/TextConvert.h"

#include <gtest/gtest.h>
#include <string>

template <class Call>
testing::AssertionResult RaisesConvertError(const Call& call, const std::string& message) {
    try {
        // Only EConvertError is caught below; any other exception passes through to the test
        // itself.
        call();
    } catch (const EConvertError& e) {
        // The whole text must match, not just a part of it.
        if (e.what() == message)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "raised \"" << e.what() << "\" where \"" << message << "\" was expected";
    }
    // Reached only when the call returned normally.
    return testing::AssertionFailure() << "raised nothing where \"" << message << "\" was expected";
}

#pragma once

#include <gtest/gtest.h>
#include <string>

namespace tarvelin::testing {

// A table case's name as the name of its test.
template <class Case> std::string paramName(const ::testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

} // namespace tarvelin::testing

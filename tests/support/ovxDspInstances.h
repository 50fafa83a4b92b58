// The two engine instances of every DSP template, for typed tests: <float,0> (real-time engine)
// and <double,1> (mix-down engine).
//
//   template <typename T> class MyStage : public ::testing::Test {};
//   TYPED_TEST_SUITE(MyStage, ovxSampleTypes);
//   ... ovxcTonestack<T, ovxQualityMode<T>> stack;
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

template <typename T>
inline constexpr int ovxQualityMode = std::is_same_v<T, double> ? 1 : 0;

using ovxSampleTypes = ::testing::Types<float, double>;

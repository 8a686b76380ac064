// Names each parameterized case after the Name field of its table row.
#pragma once
#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const
  {
    return row.param.Name;
  }
};

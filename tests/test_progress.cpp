// The progress line's readable numbers and times.
#include <gtest/gtest.h>

#include "driver/modes.h"

TEST(Progress, ReadableNumbers) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {0, "0"},           {950, "950"},          {999.4, "999"},       {999.6, "1.00 k"},
      {12345, "12.3 k"},  {7.1e9, "7.10 G"},     {85e9, "85.0 G"},     {374190009323.0, "374 G"},
      {2.44e12, "2.44 T"}, {1.8e19, "18.0 E"},
  };
  for (const Case &c : cases) EXPECT_EQ(readable(c.value), c.text) << c.value;
}

TEST(Progress, ReadableSeconds) {
  struct Case {
    double seconds;
    const char *text;
  } cases[] = {
      {0, "0.0 s"}, {4.24, "4.2 s"}, {9.94, "9.9 s"}, {9.96, "10 s"}, {42.4, "42 s"},
      {99.4, "99 s"}, {200, "3 min 20 s"}, {5999, "99 min 59 s"}, {7500, "2 h 5 min"},
  };
  for (const Case &c : cases) EXPECT_EQ(readableSeconds(c.seconds), c.text) << c.seconds;
}

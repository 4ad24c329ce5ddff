// The window's spin settings (`laenge`, `zahlen`): what the field's text makes of the position.

#include "Main/SpinSetting.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(SpinSetting, PositionReadKeepsLastValidPositionForJunk) {
    SpinSetting laenge(5, 100, 7);
    for (const char* junk : {"4", "250", "abc", "7x", "", "1 2"}) {
        laenge.setFieldText(junk);
        EXPECT_EQ(laenge.positionRead(), 7) << junk;
        EXPECT_EQ(laenge.fieldText(), junk); // the field keeps what was typed
    }
    laenge.setFieldText(" 12 ");
    EXPECT_EQ(laenge.positionRead(), 12);
    laenge.setFieldText("abc");
    EXPECT_EQ(laenge.positionRead(), 12);
}

TEST(SpinSetting, PeekStoresNothing) {
    SpinSetting laenge(5, 100, 7);
    laenge.setFieldText("25");
    EXPECT_EQ(laenge.peekPosition(), 25);
    laenge.setFieldText("250");
    EXPECT_EQ(laenge.positionRead(), 7);
}

TEST(SpinSetting, StepsStopAtTheEndsWithoutWrapping) {
    SpinSetting laenge(5, 100, 100);
    laenge.step(+1);
    EXPECT_EQ(laenge.positionRead(), 100);
    EXPECT_EQ(laenge.fieldText(), "100");
    SpinSetting zahlen(0, 100, 1);
    zahlen.step(-1);
    zahlen.step(-1);
    EXPECT_EQ(zahlen.positionRead(), 0);
    EXPECT_EQ(zahlen.fieldText(), "0");
}

} // namespace
} // namespace tarvelin

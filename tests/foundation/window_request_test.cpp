/*
 * Checks how command-line arguments become a window: either the default request or a centred
 * device preview. The first argument that starts with --device= decides, and a name that is not
 * recognised gives the phone. Whole requests are compared, so size, position, title and preview
 * flag must all match. A second test covers small and scaled work areas.
 */
#include "window_request.h"

#include <gtest/gtest.h>

using kiv::chooseWindowRequest;
using kiv::WindowRequest;

namespace {
// Larger than every preview in both directions, so no size in the table is clamped.
const QRect kLargeArea(0, 0, 3000, 2000);

// Builds the expected request centred in kLargeArea, whose size is repeated here. For 470 x 1010
// that gives x = 1265 and y = 495.
WindowRequest preview(const char* title, int w, int h)
{
    WindowRequest r;
    r.title = QString::fromLatin1(title);
    r.width = w;
    r.height = h;
    r.x = (3000 - w) / 2;
    r.y = (2000 - h) / 2;
    r.preview = true;
    return r;
}
}  // namespace

TEST(WindowRequest, ChosenFromTheFirstDeviceArgument)
{
    const WindowRequest normal;
    const auto phone = preview("Kiv - Phone Preview", 470, 1010);
    const auto phoneLand = preview("Kiv - Phone Preview", 1010, 510);
    const auto tablet = preview("Kiv - Tablet Preview", 880, 1380);
    const auto tabletLand = preview("Kiv - Tablet Preview", 1380, 920);

    const struct {
        QStringList args;
        WindowRequest expected;
    } cases[] = {
        {{}, normal},
        {{"--device=desktop"}, normal},
        {{"--other", "--device=desktop", "--device=tablet"}, normal},
        {{"--device=tablet"}, tablet},
        {{"--device=ipad"}, tablet},
        {{"--device=tabletland"}, tabletLand},
        {{"--device=ipadland"}, tabletLand},
        {{"--device=phone"}, phone},
        {{"--device=smallphone"}, phone},
        {{"--device=iphone"}, phone},
        {{"--device=largephone"}, phone},
        {{"--device=toaster"}, phone},
        {{"--device="}, phone},
        {{"--device=phoneland"}, phoneLand},
        {{"--device=land"}, phone},  // four characters are never landscape
        {{"--device=Tablet"}, phone},  // case-sensitive
        {{"--device=TABLET"}, phone},
        {{"--device=tablet", "--device=phone"}, tablet},
        {{"--DEVICE=tablet"}, normal},
        {{"-device=tablet"}, normal},
        {{"x--device=tablet"}, normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseWindowRequest(c.args, kLargeArea, 1.0), c.expected) << c.args.join(' ').toStdString();
}

TEST(WindowRequest, PreviewIsClampedAndCentredInTheScaledWorkArea)
{
    // 1920 x 1040 physical pixels at 144 DPI: a logical work area of 1280 x 693.
    const WindowRequest r = chooseWindowRequest({"--device=phone"}, QRect(0, 0, 1920, 1040), 1.5);
    EXPECT_EQ(r.width, 470);
    // 1040 / 1.5 is 693.33, cut to 693, which is less than the 1010 the phone asks for.
    EXPECT_EQ(r.height, 693);
    // (1280 - 470) / 2 = 405.
    EXPECT_EQ(r.x, 405);
    EXPECT_EQ(r.y, 0);
    // Scaling back cuts fractions: 405 * 1.5 = 607.5 gives 607, and 693 * 1.5 = 1039.5 gives 1039,
    // which stays inside the 1040 physical pixels.
    EXPECT_EQ(kiv::scaleToPhysical(r, 1.5), QRect(607, 0, 705, 1039));

    // A work area smaller than the preview both ways: filled exactly from its top-left corner.
    const WindowRequest small = chooseWindowRequest({"--device=tablet"}, QRect(100, 50, 400, 300), 1.0);
    // The area starts at 100, 50, so the position has to include its origin.
    EXPECT_EQ(QRect(small.x, small.y, small.width, small.height), QRect(100, 50, 400, 300));
}

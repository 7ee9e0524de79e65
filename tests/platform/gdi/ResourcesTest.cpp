#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/gdi/BmpFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/ResourceDir.h"
#include "platform/gdi/ResourceTable.h"

// Every skin bitmap the table lists loads at exactly its listed size.
TEST(Resources, EverySkinBitmapLoadsWithItsListedSize) {
  std::ifstream table(MX_SOURCE_DIR "/res/bitmaps/skins.txt");
  ASSERT_TRUE(table);
  std::string line;
  int count = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    UINT id;
    int w, h;
    f >> id >> w >> h;
    HBITMAP bmp = gdi::LoadBitmapResource(id);
    ASSERT_NE(bmp, nullptr) << "bitmap " << id;
    BITMAP bm;
    win::GetObject(bmp, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, w) << "bitmap " << id;
    EXPECT_EQ(bm.bmHeight, h) << "bitmap " << id;
    win::DeleteObject(bmp);
    ++count;
  }
  EXPECT_GE(count, 60);
  // sizes the windows' arithmetic depends on
  for (auto [id, w, h] : {std::tuple{199u, 9, 56}, {201u, 150, 56}, {174u, 6, 432}, {205u, 443, 253},
                          {221u, 280, 11}, {202u, 1, 582}, {123u, 84, 15}, {148u, 126, 44}}) {
    HBITMAP bmp = gdi::LoadBitmapResource(id);
    BITMAP bm{};
    win::GetObject(bmp, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, w) << id;
    EXPECT_EQ(bm.bmHeight, h) << id;
    win::DeleteObject(bmp);
  }
}

namespace {

gdi::BmpImage SkinBitmap(UINT id) {
  std::ifstream in(gdi::ResourceDir() / "bitmaps" / (std::to_string(id) + ".bmp"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto image = gdi::ParseBmp(bytes.str());
  return image ? *image : gdi::BmpImage{};
}

// The picture's shape in the first width x height cell: the pixels whose brightness differs from the
// cell's corner (its background) by more than a third.
std::vector<bool> Shape(const gdi::BmpImage& image, int width, int height) {
  auto light = [](uint32_t p) { return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3; };
  std::vector<bool> shape;
  if (image.width < width || image.height < height) return shape;
  const int ground = static_cast<int>(light(image.pixels[static_cast<size_t>(width / 2)]));  // top middle
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      shape.push_back(
          std::abs(static_cast<int>(light(image.pixels[static_cast<size_t>(y * image.width + x)])) - ground) > 85);
  return shape;
}

}  // namespace

// Each picture shows its own thing: no two navigation icons, settings sections, scan groups or repair stages
// share a shape (a coloured ring with a dot in each was read as unfinished), and the header beside the logo is
// plain.
TEST(Resources, PicturesHaveShapesOfTheirOwnAndTheHeaderIsPlain) {
  const struct Group {
    std::vector<UINT> ids;
    int width, height;  // of one picture
  } groups[] = {
      {{143, 147, 146, 1054, 137, 148, 127, 1045}, 42, 44},
      {{207, 208, 212, 213, 214}, 32, 32},
      {{215, 216, 217, 218}, 48, 48},
  };
  for (const auto& group : groups) {
    std::vector<std::vector<bool>> shapes;
    for (UINT id : group.ids) {
      shapes.push_back(Shape(SkinBitmap(id), group.width, group.height));
      const auto& shape = shapes.back();
      ASSERT_EQ(shape.size(), static_cast<size_t>(group.width * group.height)) << id;
      const auto ink = std::count(shape.begin(), shape.end(), true);
      EXPECT_GT(ink, group.width * group.height / 20) << id << " shows nothing";
    }
    for (size_t a = 0; a < shapes.size(); ++a)
      for (size_t b = a + 1; b < shapes.size(); ++b) {
        size_t differ = 0;
        for (size_t i = 0; i < shapes[a].size(); ++i) differ += shapes[a][i] != shapes[b][i];
        EXPECT_GT(differ, shapes[a].size() / 25) << group.ids[a] << " and " << group.ids[b] << " look alike";
      }
  }
  const gdi::BmpImage header = SkinBitmap(126);
  ASSERT_GT(header.width, 0);
  for (int y = 0; y < header.height; ++y)
    for (int x = 1; x < header.width; ++x)
      ASSERT_EQ(header.pixels[static_cast<size_t>(y * header.width + x)],
                header.pixels[static_cast<size_t>(y * header.width)])
          << "a mark at " << x << "," << y;
}

TEST(Resources, MissingResourcesGiveNothing) {
  EXPECT_EQ(gdi::LoadBitmapResource(9999), nullptr);
  EXPECT_FALSE(gdi::LoadStringResource(9999));
  EXPECT_FALSE(gdi::LoadResourceFile("menus", 9999, "menu"));
}

TEST(Resources, AppTitleString) {
  EXPECT_EQ(gdi::LoadStringResource(gdi::AFX_IDS_APP_TITLE).value_or(L""), L"Tarvolen Mendrix");
  HBITMAP icon = gdi::LoadIconBitmap(100);
  EXPECT_NE(icon, nullptr);
  win::DeleteObject(icon);
}

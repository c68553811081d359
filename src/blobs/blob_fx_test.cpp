// Which field and channel the blob readback copies for each `Blob_Source` and `Scope`. No GL.
#include "blobs/blob_fx.h"

#include <gtest/gtest.h>

#include <limits>

namespace zul {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BlobSource, FieldAndChannelPerSourceAndScope) {
  constexpr int kMotion = 0, kBright = 1, kPerson = 2;  // source index: field and meaning
  constexpr int kR = 0, kA = 3;
  const struct {
    float source, scope;
    int index, channel;
  } cases[] = {
      {0.0f, 1.0f, kMotion, kR},  // "Motion": the motion field's history
      {1.0f, 1.0f, kBright, kA},  // "Bright": the smoothed field's luma x alpha
      {2.0f, 1.0f, kPerson, kR},  // "Person": the smoothed field's person mask
      {0.0f, 0.0f, kMotion, kR},
      {1.0f, 0.0f, kBright, kA},  // Scope matters to "Person" only
      {2.0f, 0.0f, kMotion, kR},  // "Person" on "Full Frame" reads what "Motion" reads
      {2.0f, 0.49f, kMotion, kR},
      {2.0f, 0.5f, kPerson, kR},  // 0.5 is "Person" already
      {2.0f, kNaN, kPerson, kR},  // not below 0.5
      {0.49f, 1.0f, kMotion, kR},  // option index: value rounded half up
      {0.5f, 1.0f, kBright, kA},
      {1.49f, 1.0f, kBright, kA},
      {1.5f, 1.0f, kPerson, kR},
      {1.5f, 0.0f, kMotion, kR},
      {2.49f, 1.0f, kPerson, kR},
      {2.5f, 1.0f, kMotion, kR},  // out of range, NaN: "Motion"
      {-0.6f, 1.0f, kMotion, kR},
      {kNaN, 1.0f, kMotion, kR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Blob_Source " << c.source << ", Scope " << c.scope);
    const BlobSourceChoice got = ChooseBlobSource(c.source, c.scope);
    EXPECT_EQ(got.sourceIndex, c.index);
    EXPECT_EQ(got.channel, c.channel);
  }
}

}  // namespace
}  // namespace zul

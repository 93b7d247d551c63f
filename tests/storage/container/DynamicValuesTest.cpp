// Dynamic values: a type with a registered metahandler puts a layer of
// handlers between a value and its callers.
#include "ContainerFixture.h"

#include <cctype>

using namespace cmtest;
using namespace cm;

namespace {

// Checks how values of a type with a registered metahandler are made, read, released and reported
// on when handlers stand between them and their callers. TypeMetaHandler supplies the type's
// operations, and its UseValue returns LayerMetaHandler, which supplies size, read and release for
// the layer. The handlers are plain functions, so they share one static DynamicState with the
// tests: tests set the format and the recursion switch, handlers record the packet and count
// releases. SetUp resets that state and registers the metahandler before a value of the type is
// made.
struct DynamicState {
  std::string format = "%ld%*s";
  Bytes packet;
  bool recurse = false;
  int released = 0;
};

DynamicState& State() {
  static DynamicState state;
  return state;
}

// The layer shows its base value's bytes in upper case.
CMSize LayerSize(CMValue layer) {
  // With recurse set, the handler asks for the size of the layer instead of its base, which leads
  // back to this handler; the library has to break the loop.
  if (State().recurse) return CMGetValueSize(layer);
  return CMGetValueSize(CMGetBaseValue(layer));
}

CMSize LayerRead(CMValue layer, void* buffer, CMSize offset, CMCount count) {
  CMSize n = CMReadValueData(CMGetBaseValue(layer), buffer, offset, count);
  auto* bytes = static_cast<char*>(buffer);
  // Only the n bytes really read are changed. The cast to unsigned char is needed because toupper
  // is undefined for negative values other than EOF.
  for (CMSize i = 0; i < n; ++i)
    bytes[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(bytes[i])));
  return n;
}

void LayerRelease(CMValue) { ++State().released; }

CMHandlerAddr LayerMetaHandler(CMContainer, const char* op) {
  if (std::strcmp(op, CMGetValueSizeOpType) == 0) return reinterpret_cast<CMHandlerAddr>(LayerSize);
  if (std::strcmp(op, CMReadValueDataOpType) == 0)
    return reinterpret_cast<CMHandlerAddr>(LayerRead);
  if (std::strcmp(op, CMReleaseValueOpType) == 0)
    return reinterpret_cast<CMHandlerAddr>(LayerRelease);
  // No handler for an operation passes it on to the base value, as happens with writes.
  return nullptr;
}

const char* MetaData(CMType) { return State().format.c_str(); }

CMBoolean NewValue(CMValue, CMType, const void* packet) {
  // The packet comes without a length, so 15 is tied to the default format and to the arguments of
  // NewLayered; changing either means changing this number.
  State().packet.assign(static_cast<const uint8_t*>(packet),
                        static_cast<const uint8_t*>(packet) + 15);
  return 1;
}

// The refcon set here is what CMGetValueRefCon answers for the layer.
CMMetaHandler UseValue(CMValue, CMType, CMRefCon* refCon) {
  *refCon = &State();
  return LayerMetaHandler;
}

CMHandlerAddr TypeMetaHandler(CMContainer, const char* op) {
  if (std::strcmp(op, CMDefineMetaDataOpType) == 0)
    return reinterpret_cast<CMHandlerAddr>(MetaData);
  if (std::strcmp(op, CMNewValueOpType) == 0) return reinterpret_cast<CMHandlerAddr>(NewValue);
  if (std::strcmp(op, CMUseValueOpType) == 0) return reinterpret_cast<CMHandlerAddr>(UseValue);
  return nullptr;
}

class DynamicValuesTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    State() = DynamicState();
    CMSetMetaHandler(session_, "test:upper", TypeMetaHandler);
    path_ = Path("dynamic");
    c_ = Create(path_);
    ASSERT_NE(c_, nullptr);
    p_ = CMRegisterProperty(c_, "p");
    upper_ = CMRegisterType(c_, "test:upper");
    object_ = CMNewObject(c_);
  }

  CMValue NewLayered() {
    // The arguments after the type follow the format in order: 7 for %ld, count for the star, and
    // the text whose length count gives.
    int32_t count = 3;
    return CMNewValue(object_, p_, upper_, 7, count, "abc");
  }

  std::string path_;
  CMContainer c_ = nullptr;
  CMProperty p_ = nullptr;
  CMType upper_ = nullptr;
  CMObject object_ = nullptr;
};

TEST_F(DynamicValuesTest, NewValuesPackTheCallersArgumentsByTheMetadataFormat) {
  CMValue layer = NewLayered();
  ASSERT_NE(layer, nullptr) << Reports().front().message;
  // 7 takes four bytes and the count 3 takes eight, both lowest byte first, then come three
  // characters: 4 + 8 + 3 = 15.
  EXPECT_EQ(State().packet, (Bytes{7, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(CMGetValueRefCon(layer), &State());
}

TEST_F(DynamicValuesTest, TheLayerAnswersWhatItHandlesAndTheBaseTheRest) {
  CMValue layer = NewLayered();
  ASSERT_NE(layer, nullptr);
  CMWriteValueData(layer, "hello world", 0, 11);  // no write handler: the real value takes it
  char text[16] = {};
  EXPECT_EQ(CMGetValueSize(layer), 11u);
  EXPECT_EQ(CMReadValueData(layer, text, 0, 15), 11u);
  EXPECT_STREQ(text, "HELLO WORLD");
  EXPECT_EQ(CMUseValue(object_, p_, upper_), layer);  // the layer is reused
  // NewLayered and CMUseValue each took one use, so the first release leaves 1 and the second
  // reaches 0, which runs LayerRelease once.
  EXPECT_EQ(CMReleaseValue(layer), 1u);
  EXPECT_EQ(CMReleaseValue(layer), 0u);
  EXPECT_EQ(State().released, 1);
  EXPECT_TRUE(Reports().empty());

  // The real value stays and is what the file keeps.
  CMCloseContainer(c_);
  c_ = nullptr;
  // With the metahandler gone the bytes show as stored: 68 65 6C 6C 6F is "hello" in lower case,
  // so the upper case came from reading alone.
  CMSetMetaHandler(session_, "test:upper", nullptr);
  CMContainer c = Open(path_);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(DumpTree(c).find("68 65 6C 6C 6F"), std::string::npos);
  CMCloseContainer(c);
}

TEST_F(DynamicValuesTest, AMetahandlerRegisteredOrRemovedLaterIsHeeded) {
  // Values look their type's metahandler up once; a change to the registry
  // must still be seen by the values used or made after it.
  CMType later = CMRegisterType(c_, "test:later");
  CMValue value = CMNewValue(object_, p_, later);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(CMGetValueRefCon(value), nullptr);
  CMWriteValueData(value, "abc", 0, 3);
  EXPECT_EQ(CMReleaseValue(value), 0u);
  auto read = [](CMValue v) {
    char text[4] = {};
    CMReadValueData(v, text, 0, 3);
    return std::string(text);
  };

  CMSetMetaHandler(session_, "test:later", TypeMetaHandler);
  // This value was already used without a metahandler. It must now get a layer of its own, over
  // the same stored "abc".
  CMValue layer = CMUseValue(object_, p_, later);
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(layer, value);
  EXPECT_EQ(CMGetValueRefCon(layer), &State());
  EXPECT_EQ(read(layer), "ABC");

  CMSetMetaHandler(session_, "test:later", nullptr);
  // A new property gives a new value, made after the removal, so neither a refcon nor upper case
  // may appear.
  CMValue plain = CMNewValue(object_, CMRegisterProperty(c_, "q"), later);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(CMGetValueRefCon(plain), nullptr);
  CMWriteValueData(plain, "xyz", 0, 3);
  EXPECT_EQ(read(plain), "xyz");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DynamicValuesTest, AHandlerCallingItsOwnOperationIsStopped) {
  CMValue layer = NewLayered();
  State().recurse = true;
  EXPECT_EQ(CMGetValueSize(layer), 0u);
  ASSERT_EQ(FirstError(), 85);
  EXPECT_EQ(Reports().front().inserts.at(0), "CMGetValueSize");
  Reports().clear();
  EXPECT_EQ(CMGetBaseValue(layer), nullptr);  // only from inside a handler
  EXPECT_EQ(FirstError(), 75);
}

TEST_F(DynamicValuesTest, ABadMetadataFormatIsReported) {
  State().format = "%ld%q";
  EXPECT_EQ(NewLayered(), nullptr);
  ASSERT_EQ(FirstError(), 90);
  EXPECT_EQ(Reports().front().inserts, (std::vector<std::string>{"q", "test:upper", path_}));
}

TEST_F(DynamicValuesTest, DeletingAnObjectWithLayersInUseIsRefused) {
  CMValue layer = NewLayered();
  ASSERT_NE(layer, nullptr);
  // Giving up the test's own use first leaves the layer as what stands in the way of deletion.
  CMReleaseObject(object_);
  CMDeleteObject(object_);
  EXPECT_EQ(FirstError(), 122);
  CMReleaseValue(layer);
  Reports().clear();
  CMDeleteObject(object_);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace

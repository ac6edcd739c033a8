// Record layout read from raw bytes: a naturally aligned record would read
// the odd-offset fields wrong.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/driver_api.h"
#include "driver/record_text.h"

namespace {

// Writes the lowest byte first whatever the host's own byte order: 0x01020304 becomes 04 03 02 01.
// A negative value is sign-extended to 64 bits before shifting, so its low bytes are the usual
// two's complement ones.
template <typename T>
void PutLe(uint8_t* bytes, size_t offset, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
}

TEST(DeviceRecords, OddOffsetFieldsReadFromRawBytes) {
    // The buffer must be at least as large as the record, since sizeof s bytes are copied out of
    // it. Its zero fill also ends the name, which is written without a terminator.
    uint8_t raw[159] = {};
    PutLe<uint32_t>(raw, 0, 1);
    PutLe<uint32_t>(raw, 4, 2);
    PutLe<uint32_t>(raw, 8, 3);
    PutLe<uint16_t>(raw, 16, 4);
    PutLe<uint16_t>(raw, 18, 7);
    PutLe<uint32_t>(raw, 60, 0x01020304);
    raw[85] = 2;
    raw[86] = 5;
    PutLe<int32_t>(raw, 87, -12345);
    PutLe<uint32_t>(raw, 91, 0xDEADBEEF);
    PutLe<int32_t>(raw, 103, 4);
    std::memcpy(raw + 127, "Mirror A", 8);

    DeviceStatus s;
    std::memcpy(&s, raw, sizeof s);
    EXPECT_EQ(s.controller, 1u);
    EXPECT_EQ(s.channel, 2u);
    EXPECT_EQ(s.device, 3u);
    EXPECT_EQ(s.type, 4);
    EXPECT_EQ(s.layout, 7);
    EXPECT_EQ(s.capacity, 0x01020304u);
    EXPECT_EQ(s.maxMwDmaMode, 2);
    EXPECT_EQ(s.maxUltraDmaMode, 5);
    // The casts hand EXPECT_EQ plain values, as it takes its arguments by reference and these
    // fields start at the odd offsets 87, 91 and 103.
    EXPECT_EQ(int32_t(s.arrayNumber), -12345);
    EXPECT_EQ(DeviceId(s.parent), 0xDEADBEEFu);
    EXPECT_EQ(int32_t(s.state), 4);
    EXPECT_EQ(arvenza::FieldText(s.arrayName), "Mirror A");
}

// Most of the numbers are small and repeat, so a shifted field shows best in the disk id, whose
// four bytes all differ, and in the outcome, where -1 fills four bytes with ones.
TEST(DeviceRecords, FailureEventFieldsFromRawBytes) {
    uint8_t raw[56] = {};
    PutLe<int32_t>(raw, 0, 1);
    PutLe<uint32_t>(raw, 12, 0x11223344);
    PutLe<int32_t>(raw, 16, 1);
    PutLe<int32_t>(raw, 20, 0);
    PutLe<int32_t>(raw, 24, 1);
    PutLe<int32_t>(raw, 36, 1);
    PutLe<int32_t>(raw, 48, -1);
    PutLe<uint32_t>(raw, 52, 9);
    FailureEvent e;
    std::memcpy(&e, raw, sizeof e);
    EXPECT_EQ(e.eventCode, 1);
    EXPECT_EQ(e.disk, 0x11223344u);
    EXPECT_EQ(e.controller, 1);
    EXPECT_EQ(e.device, 1);
    EXPECT_EQ(e.plugNotice, 1);
    EXPECT_EQ(e.outcome, -1);
    EXPECT_EQ(e.extraData, 9u);
}

TEST(DeviceRecords, TextFieldsWithoutTerminatorStayInTheirField) {
    DeviceStatus s;
    // No zero byte is left anywhere in the record, so only the field's width can end the text;
    // reading on would run into the next field.
    std::memset(&s, 'X', sizeof s);  // model and name fill their whole width
    EXPECT_EQ(arvenza::FieldText(s.modelName), std::string(MODEL_NAME_SIZE, 'X'));
    EXPECT_EQ(arvenza::FieldText(s.arrayName), std::string(ARRAY_NAME_SIZE, 'X'));
}

// Forty characters are cut to ARRAY_NAME_MAX, and the byte at that index stays zero, so the stored
// name is still terminated.
TEST(DeviceRecords, SetFieldTextCutsToLeaveTheTerminator) {
    DeviceStatus s{};
    arvenza::SetFieldText(s.arrayName, std::string(40, 'n'));
    EXPECT_EQ(arvenza::FieldText(s.arrayName), std::string(ARRAY_NAME_MAX, 'n'));
    EXPECT_EQ(s.arrayName[ARRAY_NAME_MAX], '\0');
}

}  // namespace

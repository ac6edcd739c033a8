// The serial numbers the simulated adapter gives its disks. A disk made
// without one (a preset, an adapter file from before serials) gets one
// derived from what stays with it: its image file's name and its uid, so
// the same disk has the same serial on every start and two disks of one
// model have two. The adapter file then keeps it.
#pragma once

#include <cstddef>
#include <string>

#include "sim_model.h"

namespace arvenza::sim {

// What a serial starts with, and how many characters of the hash follow.
inline constexpr const char* kSerialPrefix = "VZ";
inline constexpr size_t kSerialHashCharacters = 8;
// At most what the status record holds.
inline constexpr size_t kMaxSerialLength = SERIAL_NUMBER_SIZE;

std::string DeriveSerial(const SimDevice& device);

// Empty when `serial` can be stored; otherwise why not.
std::string SerialFault(const std::string& serial);

}  // namespace arvenza::sim

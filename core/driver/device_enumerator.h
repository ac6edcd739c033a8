// Walks the devices below a parent: the top level (parent 0) gives every
// array and every disk in no array; an array gives its members in order.
#pragma once

#include "driver/driver_binding.h"

namespace arvenza {

class EnumeratorBase {
public:
    virtual ~EnumeratorBase() = default;
    virtual bool IsValid() const = 0;
    virtual EnumeratorBase& Next() = 0;
};

class DeviceEnumerator : public EnumeratorBase {
public:
    DeviceEnumerator(const Driver& driver, DeviceId parent);
    ~DeviceEnumerator() override;  // closes the search exactly once
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

    bool IsValid() const override { return valid != 0; }
    DeviceEnumerator& Next() override;
    virtual const DeviceEntry* Current() const { return &entry; }

    // Closes the search now; the destructor then does nothing.
    void Close();

private:
    const Driver& driver_;
    DeviceEntry entry{};
    DriverHandle searchHandle = DRIVER_HANDLE_NONE;
    int32_t valid = 0;
};

}  // namespace arvenza

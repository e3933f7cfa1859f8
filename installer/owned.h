// What the system gave the installer, given back when it goes: `GiveBack` is
// the call that does it (CloseHandle, LocalFree, RegCloseKey, an interface's
// Release). The system's calls fill it through out().
#pragma once

template <typename T, auto GiveBack>
class Owned {
public:
    Owned() = default;
    ~Owned() {
        if (value_) GiveBack(value_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T get() const { return value_; }
    T operator->() const { return value_; }
    T* out() { return &value_; }

private:
    T value_ = nullptr;
};

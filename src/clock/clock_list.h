// Fixed-capacity ordered list for the audio thread: storage lives inline, an
// insertion into a full list is dropped, nothing ever allocates.
#pragma once

#include <array>
#include <cstddef>

namespace tessaphon {

template <class T, std::size_t N>
class ClockList {
public:
    static constexpr std::size_t kCapacity = N;

    // False (and nothing stored) when the list is full.
    bool push(const T& value) noexcept {
        if (size_ >= N) return false;
        items_[size_++] = value;
        return true;
    }
    void clear() noexcept { size_ = 0; }
    void pop_back() noexcept {
        if (size_ > 0) --size_;
    }
    // Removes index i keeping the order of the rest.
    void erase_at(std::size_t i) noexcept {
        if (i >= size_) return;
        for (std::size_t k = i + 1; k < size_; ++k) items_[k - 1] = items_[k];
        --size_;
    }
    // Removes every copy of value; returns whether one was there.
    bool remove(const T& value) noexcept {
        std::size_t w = 0;
        for (std::size_t r = 0; r < size_; ++r)
            if (!(items_[r] == value)) items_[w++] = items_[r];
        const bool found = w != size_;
        size_ = w;
        return found;
    }
    bool contains(const T& value) const noexcept {
        for (std::size_t i = 0; i < size_; ++i)
            if (items_[i] == value) return true;
        return false;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    bool full() const noexcept { return size_ >= N; }
    T& operator[](std::size_t i) noexcept { return items_[i]; }
    const T& operator[](std::size_t i) const noexcept { return items_[i]; }
    T& back() noexcept { return items_[size_ - 1]; }
    const T& back() const noexcept { return items_[size_ - 1]; }
    T* begin() noexcept { return items_.data(); }
    T* end() noexcept { return items_.data() + size_; }
    const T* begin() const noexcept { return items_.data(); }
    const T* end() const noexcept { return items_.data() + size_; }

private:
    std::array<T, N> items_{};
    std::size_t size_ = 0;
};

// Appends note unless it is already present (or the list is full).
template <std::size_t N>
inline void list_add(ClockList<unsigned char, N>& list, unsigned char note) noexcept {
    if (!list.contains(note)) list.push(note);
}

}  // namespace tessaphon

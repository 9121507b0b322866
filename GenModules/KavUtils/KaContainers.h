// The maker's thin container templates. KaVector and KaSet add nothing that changes the standard
// containers' behaviour; KaMap (KaMap.h) adds a lookup that throws instead of inserting.
#pragma once
#include <cstddef>
#include <set>
#include <vector>

// Raises KaVectorExcept ("Hiányzó elem!"); defined beside the exception in KavExcept.cpp, which
// includes this header, so the template can throw without a cycle of includes.
[[noreturn]] void ThrowKaVectorExcept();

template <class T>
class KaVector : public std::vector<T> {
 public:
  using std::vector<T>::vector;

  // Appends the element; returns the vector so that appends chain.
  KaVector& operator<<(const T& value) {
    this->push_back(value);
    return *this;
  }

  // The element at the index; raises KaVectorExcept and changes nothing when the index is not
  // below the number of elements.
  typename std::vector<T>::reference operator[](std::size_t index) {
    if (index >= this->size()) ThrowKaVectorExcept();
    return std::vector<T>::operator[](index);
  }
  typename std::vector<T>::const_reference operator[](std::size_t index) const {
    if (index >= this->size()) ThrowKaVectorExcept();
    return std::vector<T>::operator[](index);
  }
};

template <class T>
class KaSet : public std::set<T> {
 public:
  using std::set<T>::set;
};

// The maker's thin container templates. KaVector and KaSet add nothing that changes the standard
// containers' behaviour; KaMap (KaMap.h) adds a lookup that throws instead of inserting.
#pragma once
#include <set>
#include <vector>

template <class T>
class KaVector : public std::vector<T> {
 public:
  using std::vector<T>::vector;

  // Appends the element; returns the vector so that appends chain.
  KaVector& operator<<(const T& value) {
    this->push_back(value);
    return *this;
  }
};

template <class T>
class KaSet : public std::set<T> {
 public:
  using std::set<T>::set;
};

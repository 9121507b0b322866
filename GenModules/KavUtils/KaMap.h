// KaMap: the standard ordered map whose index operator never inserts.
#pragma once
#include <map>

#include "KavExcept.h"

template <class K, class V>
class KaMap : public std::map<K, V> {
 public:
  using std::map<K, V>::map;

  // The value of an existing key; throws KaMapExcept (code 8) when the key is missing.
  V& operator[](const K& key) {
    auto it = this->find(key);
    if (it == this->end()) throw KaMapExcept();
    return it->second;
  }
  const V& operator[](const K& key) const {
    auto it = this->find(key);
    if (it == this->end()) throw KaMapExcept();
    return it->second;
  }

  // Inserts the pair when the key is new; an existing value stays. Returns whether it inserted.
  bool Insert(const K& key, const V& value) { return this->emplace(key, value).second; }
};

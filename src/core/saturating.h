// Balances and lives add without leaving the 32-bit range: a sum stops at the int's limits.
#pragma once
#include <climits>

inline int saturating_add(int a, int b) {
  long long s = static_cast<long long>(a) + b;
  if (s > INT_MAX) return INT_MAX;
  if (s < INT_MIN) return INT_MIN;
  return static_cast<int>(s);
}

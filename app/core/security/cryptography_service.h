#pragma once
// Registered in the service locator; it has no operations.

namespace kiv {

class CryptographyService {};

}  // namespace kiv

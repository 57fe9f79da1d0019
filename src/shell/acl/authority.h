#pragma once
// PLACEHOLDER: the runtime authority; replaced by the access-control module.

namespace shell::acl {

class RuntimeAuthority {};

}  // namespace shell::acl

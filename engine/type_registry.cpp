/*
 * Keeps the process-wide table of component types, indexed by name for scene data and by C++ type
 * for code. Registration hands a finished description to Add, and entries then stay at fixed
 * addresses, since the table has no way to remove them. Numbered cast questions and their recorded
 * answers sit beside the table.
 */
#include "engine/type_registry.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>

namespace sy {

// Built on the first call, so static registrations in other source files can use it whatever order
// they initialize in.
TypeRegistry& Registry() {
  static TypeRegistry registry;
  return registry;
}

ComponentType* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

ComponentType* TypeRegistry::Find(std::type_index t) const {
  auto it = byCpp_.find(t);
  return it == byCpp_.end() ? nullptr : it->second;
}

ComponentType& TypeRegistry::Add(std::unique_ptr<ComponentType> type) {
  ComponentType* raw = type.get();
  // Two classes with one name would make scene files ambiguous: keep the first.
  auto [it, inserted] = byName_.emplace(type->name, std::move(type));
  if (!inserted) {
    std::fprintf(stderr, "component type name registered twice: %s\n", raw->name.c_str());
    std::abort();
  }
  // This second index only borrows the pointer; byName_ owns the type.
  byCpp_[raw->cppType] = raw;
  return *raw;
}

std::vector<const ComponentType*> TypeRegistry::All() const {
  std::vector<const ComponentType*> out;
  for (const auto& [name, t] : byName_) out.push_back(t.get());
  return out;
}

int detail::NextTypeQuestion() {
  static std::atomic<int> next{0};
  return next++;
}

bool Component::IsA(int question, CastTest test) const {
  const bool yes = test(*this);
  if (!answers_) return yes;
  std::vector<uint8_t>& known = answers_->byQuestion;
  const auto q = static_cast<size_t>(question);
  // Question 5 against a list of two grows it to six, leaving 2 to 4 unknown until they are asked.
  if (q >= known.size()) known.resize(q + 1, TypeAnswers::kUnknown);
  known[q] = yes ? TypeAnswers::kYes : TypeAnswers::kNo;
  return yes;
}

const FieldInfo* ComponentType::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* ComponentType::FindMethod(std::string_view n) const {
  for (const auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

std::string FallbackTypeName(const std::type_info& t) {
  int status = 0;
  // The demangler allocates with malloc, so its result goes back through free, which accepts the
  // null left by a failure.
  char* demangled = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : t.name();
  std::free(demangled);
  // Drop namespaces and anonymous-namespace markers: scene files use the bare class name.
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

}  // namespace sy

#pragma once

#include "engine/core/ResultOf.h"

#include <optional>

// What a look for an optional part of a file finds, in three states: not there (ok, with no value),
// there and usable (ok, with the part), or there but unusable (a failure whose sentence says why).
// A caller that only needs the part takes Value() (nullopt in both other states); one that must refuse
// a damaged part checks Ok() first.
template <typename T> using Found = ResultOf<std::optional<T>>;

// Whether the part is there at all, usable or not.
template <typename T> bool IsPresent(const Found<T>& found)
{
    return !found.Ok() || found.Value().has_value();
}

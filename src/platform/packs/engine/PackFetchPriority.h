#pragma once

// How soon a fetch's transfers are served among the download thread's others: the network side
// gives it to Qt's network requests.
enum class PackFetchPriority { Low, Normal, High };

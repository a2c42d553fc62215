#pragma once

// The sizes by which the engine divides its work, measured on the benchmark
// files; none changes a byte of the output.

#include <cstddef>
#include <cstdint>

namespace meshbridge {

// How the engine divides its work. Each size was chosen by measuring the
// benchmark files (bench/); none is part of a file format or of what a
// conversion gives, only of how fast it goes.

// The input is read this much at a time: large enough that reading costs few
// system calls, small enough to stay in the processor's cache while it is used.
inline constexpr std::size_t kReadPieceSize = std::size_t{256} << 10;

// From this size on a run of lines is walked in two halves on two threads, in
// the first walk over the lines and in the reader's passes; below it a second
// thread costs more than it saves.
inline constexpr std::int64_t kSmallestSplit = std::int64_t{1} << 20;

// The first walk notes a place where the lines may be split about this often: a
// pass split at the note nearest its middle leaves the two threads at most this
// much apart, and a gigabyte of text needs 16,384 notes.
inline constexpr std::int64_t kPlaceSpacing = std::int64_t{64} << 10;

// A batch of triangles is formatted into about this many bytes, small enough to
// be still in the processor's cache when it is written; two threads' batches in
// flight are a few of these, part of the ASCII writer's peak memory.
inline constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// The output file's buffer: one system call per this many bytes.
inline constexpr std::size_t kOutputBufferSize = std::size_t{1} << 20;

// Blocks of this size or more come straight from the system, in huge pages (2 MB
// on x86-64) where it grants them; smaller ones from operator new.
inline constexpr std::size_t kLargeBlockSize = std::size_t{2} << 20;

}  // namespace meshbridge

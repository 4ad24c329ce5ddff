#include "export/RowPieces.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvelin::rowpieces {
namespace {

// A worker pays for its start (several hundred microseconds on a virtual machine) only if it
// renders at least this many pieces: a VBScript of 10,000 rows stays on the calling thread.
constexpr std::size_t piecesPerWorker = 4;
// Render workers beyond this many gained nothing where the disk sets the pace (a million rows,
// both languages, on eight cores): they took the cores that the writer and the kernel's
// writeback need, and the files took longer to reach the disk.
constexpr std::size_t mostRenderWorkers = 4;
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// The pieces on their way from the workers to the writer: piece i is rendered into slot
// i % slots once the writer has written piece i - slots, so at most `slots` pieces are held.
// Every piece is rendered into memory the writer does not read until its turn, and the writer
// writes them in order; a worker's failure is kept with its piece's number, and the writer
// reports the lowest one when it gets there, after writing every piece before it, which is
// what rendering row after row would have given.
class Conveyor {
public:
    Conveyor(std::size_t pieces, std::size_t slots)
        : m_pieces(pieces)
        , m_slots(slots)
        , m_buffers(slots)
        , m_ready(slots, none) {}

    // Claims the next piece to render and waits until its slot is free; none when there is
    // nothing more to do.
    std::size_t claim() {
        std::unique_lock lock(m_mutex);
        if (m_next >= m_pieces || m_next > m_failedAt || m_stopped)
            return none;
        const std::size_t piece = m_next++;
        m_slotFreed.wait(lock, [&] { return m_stopped || piece < m_written + m_slots; });
        return m_stopped ? none : piece;
    }

    // The slot of a claimed piece, which only its worker touches until it is done().
    Piece& buffer(std::size_t piece) { return m_buffers[piece % m_slots]; }

    void done(std::size_t piece) {
        {
            const std::lock_guard lock(m_mutex);
            m_ready[piece % m_slots] = piece;
        }
        m_pieceReady.notify_all();
    }

    void failed(std::size_t piece, std::exception_ptr failure) {
        {
            const std::lock_guard lock(m_mutex);
            if (piece < m_failedAt) {
                m_failedAt = piece;
                m_failure = std::move(failure);
            }
        }
        m_pieceReady.notify_all();
    }

    // Waits for `piece`, the next to be written; throws the failure of a piece that failed.
    const Piece& next(std::size_t piece) {
        std::unique_lock lock(m_mutex);
        m_pieceReady.wait(lock,
                          [&] { return m_ready[piece % m_slots] == piece || m_failedAt == piece; });
        if (m_failedAt == piece)
            std::rethrow_exception(m_failure);
        return m_buffers[piece % m_slots];
    }

    void written() {
        {
            const std::lock_guard lock(m_mutex);
            ++m_written;
        }
        m_slotFreed.notify_all();
    }

    // The writer ends (done or failed): no worker waits for a slot any longer.
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_slotFreed.notify_all();
    }

private:
    const std::size_t m_pieces;
    const std::size_t m_slots;
    std::vector<Piece> m_buffers;
    std::vector<std::size_t> m_ready; // per slot, the piece it holds finished, or none
    std::mutex m_mutex;
    std::condition_variable m_slotFreed;
    std::condition_variable m_pieceReady;
    std::size_t m_next = 0;    // the next piece to claim
    std::size_t m_written = 0; // pieces written
    std::size_t m_failedAt = none;
    std::exception_ptr m_failure;
    bool m_stopped = false;
};

} // namespace

void renderInOrder(std::size_t rows, std::size_t rowsPerPiece,
                   const std::function<void(std::size_t, std::size_t, Piece&)>& render,
                   const std::function<void(const Piece&)>& write) {
    rowsPerPiece = std::max<std::size_t>(rowsPerPiece, 1);
    const std::size_t pieces = (rows + rowsPerPiece - 1) / rowsPerPiece;
    // The piece is rendered on the worker's own stack and put back whole: the buffers' sizes,
    // which every append changes, would otherwise share cache lines with the neighbours'.
    const auto renderPiece = [&](std::size_t index, Piece& kept) {
        Piece piece = std::move(kept);
        piece.script.clear();
        piece.list.clear();
        const std::size_t first = index * rowsPerPiece;
        render(first, std::min(rows, first + rowsPerPiece), piece);
        kept = std::move(piece);
    };
    const std::size_t workers = std::min(sharesFor(pieces, piecesPerWorker), mostRenderWorkers);
    if (workers <= 1) {
        // On this thread alone, in smaller pieces: one buffer, which then takes few fresh pages
        // of memory and stays in the processor's cache between its rendering and its write.
        constexpr std::size_t smaller = 8;
        const std::size_t rowsPerSerialPiece = std::max<std::size_t>(1, rowsPerPiece / smaller);
        Piece piece;
        for (std::size_t first = 0; first < rows; first += rowsPerSerialPiece) {
            piece.script.clear();
            piece.list.clear();
            render(first, std::min(rows, first + rowsPerSerialPiece), piece);
            write(piece);
        }
        return;
    }

    // Two pieces a worker: one being written while the worker renders the other.
    Conveyor conveyor(pieces, 2 * workers);
    const auto writeAll = [&] {
        try {
            for (std::size_t index = 0; index < pieces; ++index) {
                write(conveyor.next(index));
                conveyor.written();
            }
        } catch (...) {
            conveyor.stop();
            throw;
        }
        conveyor.stop();
    };
    const auto work = [&](std::size_t) {
        for (std::size_t index; (index = conveyor.claim()) != none;) {
            try {
                renderPiece(index, conveyor.buffer(index));
            } catch (...) {
                conveyor.failed(index, std::current_exception());
                continue;
            }
            conveyor.done(index);
        }
    };
    runBeside(writeAll, [&] { runShares(workers, work); });
}

} // namespace tarvelin::rowpieces

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace quorvel::staging {
namespace {

using Types = MeasuredQuantitiesItem::Types;
using Values = MeasuredQuantitiesItem::Values;
// Where a hash keeps the value of each quantity of a list, in the list's order.
using ValueSlots = std::unique_ptr<double*[]>;

ValueSlots slotsOf(const Types& types, Values& hash)
{
    ValueSlots slots(new double*[static_cast<std::size_t>(types.size())]);
    for (int index = 0; index < types.size(); ++index)
        slots[static_cast<std::size_t>(index)] = &*hash.find(types[index]);
    return slots;
}

// The hashes of items made from lists, given back as their items end, for the next items of the
// same quantities to write their values into: once a thread runs, making a hash allocates
// nothing, and each value goes straight to its place, which the hash keeps while nobody shares
// it. Each thread keeps its own, so that neither taking nor giving back waits for another.
class RecycledHashes {
public:
    RecycledHashes();
    ~RecycledHashes();

    // The thread's own; none while the thread ends.
    [[nodiscard]] static RecycledHashes* ofThisThread();

    // A hash of `values`, one for each of `types`, into `hash` (empty) with its `slots`.
    void take(const Types& types, const double* values, Values& hash, ValueSlots& slots);
    // `hash` holds `types` and nobody shares it; `slots` are its slots, or none. Both are taken
    // unless the thread keeps enough hashes of `types` already.
    void giveBack(const Types& types, Values& hash, ValueSlots& slots);

private:
    // Beyond this many kept for one list of quantities (after a long period), hashes given back
    // are freed, so what a thread keeps stays bounded.
    static constexpr std::size_t hashesKept = 1024;
    // Lists of quantities a thread keeps hashes for; the one used longest ago goes first.
    static constexpr std::size_t typeListsKept = 4;

    struct Hash {
        Values values;
        // By index in the list of quantities.
        ValueSlots slots;
    };
    struct Kept {
        // Held, so that no other list takes its storage's address while it is kept.
        Types types;
        std::vector<Hash> hashes;
    };

    // Items of one pipeline share their list, so its address nearly always settles it at once.
    [[nodiscard]] Kept& keptFor(const Types& types)
    {
        if (!m_kept.empty() && m_kept.front().types.constData() == types.constData())
            return m_kept.front();
        return keptForAnother(types);
    }
    [[nodiscard]] Kept& keptForAnother(const Types& types);

    // The list used last first.
    std::vector<Kept> m_kept;
};

// Plain values, so that a look costs no guard. The pointer, looked at twice for every row's
// hash, lies in the initial thread storage, where it costs no call (3 % of a run of rows of one
// quantity); its 8 bytes fit the room kept there for libraries loaded later, as Python loads this.
__attribute__((tls_model("initial-exec"))) thread_local RecycledHashes* t_recycledHashes = nullptr;
thread_local bool t_recycledHashesEnded = false;

RecycledHashes::RecycledHashes()
{
    t_recycledHashes = this;
}

RecycledHashes::~RecycledHashes()
{
    t_recycledHashes = nullptr;
    t_recycledHashesEnded = true;
}

RecycledHashes* RecycledHashes::ofThisThread()
{
    if (RecycledHashes* hashes = t_recycledHashes)
        return hashes;
    if (t_recycledHashesEnded)
        return nullptr;
    thread_local RecycledHashes hashes;
    return &hashes;
}

void RecycledHashes::take(const Types& types, const double* values, Values& hash, ValueSlots& slots)
{
    Kept& kept = keptFor(types);
    if (kept.hashes.empty()) {
        hash.reserve(types.size());
        for (int index = 0; index < types.size(); ++index)
            hash.insert(types[index], values[index]);
        slots = slotsOf(types, hash);
        return;
    }
    Hash& recycled = kept.hashes.back();
    hash.swap(recycled.values);
    slots.swap(recycled.slots);
    kept.hashes.pop_back();
    const int count = types.size();
    for (int index = 0; index < count; ++index)
        *slots[static_cast<std::size_t>(index)] = values[index];
}

void RecycledHashes::giveBack(const Types& types, Values& hash, ValueSlots& slots)
{
    Kept& kept = keptFor(types);
    if (kept.hashes.size() >= hashesKept)
        return;
    if (!slots)
        slots = slotsOf(types, hash);
    Hash& given = kept.hashes.emplace_back();
    given.values.swap(hash);
    given.slots.swap(slots);
}

RecycledHashes::Kept& RecycledHashes::keptForAnother(const Types& types)
{
    auto found = std::find_if(m_kept.begin(), m_kept.end(), [&types](const Kept& kept) {
        return kept.types.constData() == types.constData() || kept.types == types;
    });
    if (found == m_kept.end()) {
        if (m_kept.size() == typeListsKept)
            m_kept.pop_back();
        m_kept.push_back({types, {}});
        found = m_kept.end() - 1;
    }
    std::rotate(m_kept.begin(), found, found + 1);
    return m_kept.front();
}

} // namespace

MeasuredQuantitiesItem::MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances)
    : StagingItemImplHelper(itemTime, distances), m_types(Types())
{
}

MeasuredQuantitiesItem::MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances,
                                               const Values& values)
    : StagingItemImplHelper(itemTime, distances), m_types(Types()), m_values(values)
{
}

MeasuredQuantitiesItem::MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances,
                                               const Types& types, const double* values)
    : StagingItemImplHelper(itemTime, distances), m_types(types)
{
    keepList(values, nullptr);
}

MeasuredQuantitiesItem::MeasuredQuantitiesItem(const Timestamp& itemTime, const DistancesToNextItem& distances,
                                               const Types& types, const double* values, double* storage)
    : StagingItemImplHelper(itemTime, distances), m_types(&types), m_borrowsTypes(true)
{
    keepList(values, storage);
}

void MeasuredQuantitiesItem::keepList(const double* values, double* storage)
{
    const int count = types().size();
    if (count > 0)
        m_hashState.store(HashState::Unmade, std::memory_order_relaxed);
    if (count == 1) {
        m_listed.one = *values;
    } else if (count > 1) {
        m_ownsList = storage == nullptr;
        m_listed.many = m_ownsList ? new double[static_cast<std::size_t>(count)] : storage;
        std::copy(values, values + count, m_listed.many);
    }
}

MeasuredQuantitiesItem::~MeasuredQuantitiesItem()
{
    giveBackHash();
    if (m_ownsList)
        delete[] m_listed.many;
    if (!m_borrowsTypes)
        m_types.own.~Types();
}

// A hash that a caller copied stays theirs; any other goes back for the next item to fill.
void MeasuredQuantitiesItem::giveBackHash()
{
    if (types().isEmpty() || m_hashState.load(std::memory_order_acquire) != HashState::Made || !m_values.isDetached())
        return;
    // The last copy may have gone in another thread: its reads come before this item's writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (RecycledHashes* hashes = RecycledHashes::ofThisThread())
        hashes->giveBack(types(), m_values, m_slots);
}

// The first caller makes the hash; one that comes meanwhile waits the moment it takes.
void MeasuredQuantitiesItem::makeHash() const
{
    HashState unmade = HashState::Unmade;
    if (!m_hashState.compare_exchange_strong(unmade, HashState::Making, std::memory_order_acquire)) {
        while (m_hashState.load(std::memory_order_acquire) != HashState::Made)
            std::this_thread::yield();
        return;
    }
    const Types& listed = types();
    if (RecycledHashes* hashes = RecycledHashes::ofThisThread()) {
        hashes->take(listed, listedValues(), m_values, m_slots);
    } else {
        const double* values = listedValues();
        m_values.reserve(listed.size());
        for (int index = 0; index < listed.size(); ++index)
            m_values.insert(listed[index], values[index]);
    }
    m_hashState.store(HashState::Made, std::memory_order_release);
}

QSet<MeasuredQuantity::Type> MeasuredQuantitiesItem::containedTypes() const
{
    QSet<MeasuredQuantity::Type> contained;
    if (!types().isEmpty()) {
        contained.reserve(types().size());
        for (const MeasuredQuantity::Type type : types())
            contained.insert(type);
        return contained;
    }
    contained.reserve(m_values.size());
    for (auto it = m_values.keyBegin(); it != m_values.keyEnd(); ++it)
        contained.insert(*it);
    return contained;
}

double MeasuredQuantitiesItem::value(MeasuredQuantity::Type type) const
{
    if (types().isEmpty())
        return m_values.value(type, std::numeric_limits<double>::quiet_NaN());
    const int index = types().indexOf(type);
    return index < 0 ? std::numeric_limits<double>::quiet_NaN() : listedValues()[index];
}

} // namespace quorvel::staging

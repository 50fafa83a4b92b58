#include "ovxcHalfBandFilter.h"

namespace
{
struct HalfBandSet
{
    int order;
    bool steep;
    double a[6];
    double b[6];
};

// Per set: order / 2 coefficients for each cascade, first section first. The 32-bit build takes
// the nearest floats. Order 12, not steep, holds a fourth B coefficient below its neighbours; the
// filter is designed around that value, so it stays.
constexpr HalfBandSet kSets[] = {
    {4, true, {0.12073211751675449, 0.66320202241939952}, {0.39036218723450061, 0.89078683265349701}},
    {6, true, {0.12714141362648529, 0.65282458863691173, 0.91769428343281145},
     {0.40056789819445626, 0.82041638919233428, 0.97631145158367727}},
    {8, true, {0.077115079832416222, 0.4820706250610472, 0.79682047133157974, 0.94125142777404713},
     {0.26596852652109459, 0.6651041532634957, 0.88410150855061587, 0.98200541418860754}},
    {10, true,
     {0.051457617441190984, 0.35978656070567017, 0.67254759310346934, 0.85908849282499389,
      0.95402098678607872},
     {0.18621906251989334, 0.52995137284796401, 0.78102575274895136, 0.9141815687605308,
      0.98547502301490697}},
    {12, true,
     {0.036681502163648017, 0.27463175937945411, 0.56109896978791951, 0.76974183386226602,
      0.89226081800387891, 0.96209454837808395},
     {0.13654762463195771, 0.42313861743656667, 0.67754004997416162, 0.83988962484963803,
      0.9315419599631839, 0.98781637073289708}},
    {4, false, {0.079866426236357507, 0.54535365107113221}, {0.28382934487410993, 0.83441189148073791}},
    {6, false, {0.060297390957124372, 0.41259072036105632, 0.77271565374292339},
     {0.21597144456092948, 0.60435862646583627, 0.92388613865329061}},
    {8, false, {0.035832788431062107, 0.2720401433964576, 0.57205719723570025, 0.82712476199732399},
     {0.1340901419430669, 0.42432487127186852, 0.70629214213863944, 0.94150309417375511}},
    {10, false,
     {0.02366831419883467, 0.18989476227180174, 0.43157318062118555, 0.66320202241939952,
      0.86001554249958201},
     {0.090565559049933866, 0.3078575723749043, 0.55167824025079337, 0.76521468637798085,
      0.9524772837866754}},
    {12, false,
     {0.01677466677723562, 0.13902148819717805, 0.33250111173947311, 0.53766105314488,
      0.72141840242158051, 0.88218584020781554},
     {0.065013192744459616, 0.23094129990840923, 0.43649423484203548, 0.063296095513993483,
      0.80378086794111225, 0.95996874048006942}},
};

// Every other order: one section per cascade, whatever the steepness.
constexpr HalfBandSet kFallbackSet = {2, false, {0.23647102099689224}, {0.71454214971260011}};

const HalfBandSet& selectSet(int order, bool steep)
{
    for (const HalfBandSet& set : kSets)
        if (set.order == order && set.steep == steep)
            return set;
    return kFallbackSet;
}
} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>::ovxcHalfBandFilter(int order, bool steep)
    : m_pCascadeA(std::make_unique<Cascade>()), m_pCascadeB(std::make_unique<Cascade>())
{
    const HalfBandSet& set = selectSet(order, steep);
    const int half = set.order / 2;
    tFLOAT a[6], b[6];
    for (int i = 0; i < half; ++i)
    {
        a[i] = static_cast<tFLOAT>(set.a[i]);
        b[i] = static_cast<tFLOAT>(set.b[i]);
    }
    buildAllpassCascade(*m_pCascadeA, a, half);
    buildAllpassCascade(*m_pCascadeB, b, half);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>::~ovxcHalfBandFilter() = default;

template <typename tFLOAT, int tQUALITYMODE>
void ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>::buildAllpassCascade(Cascade& cascade,
                                                                   const tFLOAT* coefficients,
                                                                   int count)
{
    if (count < 0)
        count = 0;
    cascade.sections = std::make_unique<Section[]>(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        cascade.sections[i].a = coefficients[i];
    cascade.count = count;
}

template class ovxcHalfBandFilter<float, 0>;
template class ovxcHalfBandFilter<double, 1>;

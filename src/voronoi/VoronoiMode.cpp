/*
 * Voronoi command and drawing handlers; both take their arguments and do nothing.
 */
#include "voronoi/VoronoiMode.h"

namespace vintrel {

void voronoiCommand(AppState&, int) {}
void drawVoronoi(AppState&, Canvas&) {}

}  // namespace vintrel

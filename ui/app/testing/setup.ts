// Every Vitest file starts as the program does: the areas' parts handed to core first.
import { handAreasToCore } from '../areas'

handAreasToCore()

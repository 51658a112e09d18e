// The map of a visual field: each location tested, drawn where the eye saw it.
import { EmptyState } from '../../components/controls';
import { eyeLabel, type Eye } from '../../procedures/eye';
import { locationState, mapSides, ringStep, type LocationState } from '../../procedures/field';
import type { Summary } from '../../procedures/scoring';

/** Each state has its own shape and lightness, so the map reads in grey scale too. */
export const LOCATION_LOOK: Record<LocationState, { label: string; fill: string; stroke: string }> = {
  seen: { label: 'seen', fill: '#ffffff', stroke: '#15803d' },
  partly: { label: 'sometimes seen', fill: '#a3a3a3', stroke: '#404040' },
  missed: { label: 'not seen', fill: '#1f1f1f', stroke: '#1f1f1f' },
};

export function LocationMark(props: { state: LocationState; x: number; y: number; r?: number }) {
  const { x, y } = props;
  const r = props.r ?? 7;
  const look = LOCATION_LOOK[props.state];
  if (props.state === 'seen')
    return <circle cx={x} cy={y} r={r} fill={look.fill} stroke={look.stroke} stroke-width="2.5" />;
  if (props.state === 'missed') return <rect x={x - r} y={y - r} width={2 * r} height={2 * r} fill={look.fill} />;
  return (
    <path
      d={`M ${x} ${y - r - 1} L ${x + r + 1} ${y} L ${x} ${y + r + 1} L ${x - r - 1} ${y} Z`}
      fill={look.fill}
      stroke={look.stroke}
      stroke-width="1.5"
    />
  );
}

export function FieldMap(props: { summary: Summary; eye: Eye | null }) {
  const locs = props.summary.visual_field?.locations ?? [];
  if (locs.length === 0) return <EmptyState title="No field locations tested" />;
  const S = 360,
    C = S / 2,
    room = C - 34;
  const outer = Math.max(...locs.map((l) => Math.hypot(l.x_deg, l.y_deg)));
  const step = ringStep(outer);
  const rings = Math.max(1, Math.ceil(outer / step));
  const reach = rings * step;
  const at = (deg: number) => C + (deg / reach) * room;
  const sides = mapSides(props.eye);
  return (
    <svg
      class="plot field-map"
      viewBox={`0 0 ${S} ${S}`}
      role="img"
      data-testid="field-map"
      data-eye={props.eye ?? ''}
      style={{ maxWidth: '420px' }}
      aria-label={`Visual field of the ${eyeLabel(props.eye)}: ${locs.filter((l) => locationState(l) === 'seen').length} of ${locs.length} locations seen`}
    >
      {Array.from({ length: rings }, (_, i) => (i + 1) * step).map((deg) => (
        <g data-ring={deg}>
          <circle class="axis" cx={C} cy={C} r={(deg / reach) * room} fill="none" />
          <text x={at(deg) + 2} y={C - 4} font-size="10">{`${deg}°`}</text>
        </g>
      ))}
      <line class="axis" x1={C - room - 6} x2={C + room + 6} y1={C} y2={C} />
      <line class="axis" x1={C} x2={C} y1={C - room - 6} y2={C + room + 6} />
      {/* In the lower corners, outside the outermost ring, so that no location mark covers them. */}
      <text x={8} y={S - 8} font-size="12" data-side="left">
        {sides.left}
      </text>
      <text x={S - 8} y={S - 8} font-size="12" text-anchor="end" data-side="right">
        {sides.right}
      </text>
      <text x={8} y={16} font-size="13" font-weight="600" data-testid="field-map-eye">
        {props.eye ? eyeLabel(props.eye).replace(/^./, (c) => c.toUpperCase()) : 'Eye not recorded'}
      </text>
      <path d={`M ${C - 5} ${C} H ${C + 5} M ${C} ${C - 5} V ${C + 5}`} stroke="#dc2626" stroke-width="2" />
      {locs.map((l) => (
        <g data-seen={l.seen} data-presented={l.presented} data-state={locationState(l)}>
          <LocationMark state={locationState(l)} x={at(l.x_deg)} y={at(l.y_deg)} />
          <title>{`${l.x_deg}°, ${-l.y_deg}°: seen ${l.seen} of ${l.presented}`}</title>
        </g>
      ))}
    </svg>
  );
}

export function FieldLegend() {
  return (
    <div class="legend" data-testid="field-legend">
      {(Object.keys(LOCATION_LOOK) as LocationState[]).map((k) => (
        <span>
          <svg width="18" height="18" viewBox="0 0 18 18" aria-hidden="true">
            <LocationMark state={k} x={9} y={9} r={6} />
          </svg>
          {LOCATION_LOOK[k].label}
        </span>
      ))}
    </div>
  );
}

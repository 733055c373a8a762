// The small animated knight: eight frames of an idle bounce with a swaying sword.
import { defs } from './parts.mjs';
import { inlineStyles, knight } from './scene.mjs';

export const SPRITE_FRAMES = 8;

export function spriteSvg(n) {
  const t = (2 * Math.PI * n) / SPRITE_FRAMES;
  const bob = Math.abs(Math.sin(t)) * -6;
  const squash = 1 - Math.abs(Math.cos(t)) * 0.03;
  const sword = 4 + 7 * Math.sin(t);
  const sparkle = n % 4 === 0 ? '' : `<g opacity="${0.4 + 0.2 * (n % 4)}">
      <path d="M ${126 + n * 2} ${40 - n} l 3 -9 l 3 9 l 9 3 l -9 3 l -3 9 l -3 -9 l -9 -3 z" style="fill:#fff3b0;stroke:none"/></g>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="167" height="154" viewBox="0 0 167 154">
    ${defs()}
    <ellipse cx="80" cy="147" rx="${40 + bob}" ry="6" style="fill:#000;opacity:.3;stroke:none"/>
    <g transform="translate(80 ${148 + bob}) scale(0.27 ${(0.27 * squash).toFixed(4)})">${inlineStyles(knight({ sword }))}</g>
    ${sparkle}
  </svg>`;
}
